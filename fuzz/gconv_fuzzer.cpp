// The gconv module's loops for glibc's internal form (UCS-4 in the host's
// byte order) -> BIG5, and BIG5 -> the internal form, against the engine's
// descriptor-pointer loop on the same input, call by call, for every block
// kernel this CPU runs: the same result, errno, consumed input and bytes, and
// nothing written past the room.
//
// Input: flag word (4 bytes; its top bit chooses reading), pieces (count
// byte, then per piece a length byte in characters' units and a room byte),
// then the text (values of 4 bytes each when writing, BIG5 bytes when reading).
#include "BIG5_decode.h"
#include "fuzz_support.h"
#include "gconv_pairs.h"
#include "internal_ucs4.h"

#include <vector>

namespace {

using fuzz::FAILED;

constexpr int WRITING_FLAGS = CONV_ILLEGAL_SUBST | CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_REPLACE_HEX |
                              CONV_NON_ID_DISCARD | CONV_NON_ID_REPLACE_HEX | CONV_NON_ID_TRANSLIT;
constexpr int READING_FLAGS = CONV_ILLEGAL_SUBST | CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_REPLACE_HEX |
                              CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;
constexpr uint32_t READING = 0x80000000u;

struct direction {
    const encoding_desc *from;
    const encoding_desc *to;
    const generic_pair_loop *loop;
    size_t unit; // input bytes a piece's length counts
};
constexpr char UNTOUCHED = '\xA5';
constexpr size_t GUARD = 16;

struct piece {
    size_t values;
    size_t room;
};

fuzz::call_result call(const direction &d, conv_state *st, bool fast, const std::string &in,
                       size_t room) {
    fuzz::exact_buffer src(in);
    std::string buf(room + GUARD, UNTOUCHED);
    char *inp = src.data();
    size_t in_left = in.size();
    char *out = buf.data();
    size_t out_left = room;
    errno = 0;
    const size_t ret = fast ? d.loop->convert(st, &inp, &in_left, &out, &out_left)
                            : _generic_iconv(st, &inp, &in_left, &out, &out_left);
    for (size_t i = room; i < buf.size(); ++i) {
        FUZZ_CHECK(buf[i] == UNTOUCHED);
    }
    return {ret, ret == FAILED ? errno : 0, in.size() - in_left,
            buf.substr(0, static_cast<size_t>(out - buf.data()))};
}

void run(const direction &d, int flags, const std::vector<piece> &pieces, const std::string &text) {
    const encoding_desc slow_desc = *d.from; // no compiled loop is listed for it
    conv_state fast{};
    conv_state slow{};
    for (auto [st, desc] : {std::pair{&fast, d.from}, std::pair{&slow, &slow_desc}}) {
        st->from_enc = desc;
        st->to_enc = d.to;
        st->flags = flags;
        st->translit_fn = fuzz::plugin_transliterate();
    }
    size_t pos = 0;
    for (size_t i = 0; pos < text.size(); ++i) {
        const piece p = pieces.empty() ? piece{text.size(), 255} : pieces[i % pieces.size()];
        const std::string chunk = text.substr(pos, std::max<size_t>(1, p.values) * d.unit);
        const fuzz::call_result want = call(d, &slow, false, chunk, p.room);
        const fuzz::call_result got = call(d, &fast, true, chunk, p.room);
        FUZZ_CHECK(got.result == want.result);
        FUZZ_CHECK(got.error == want.error);
        FUZZ_CHECK(got.consumed == want.consumed);
        FUZZ_CHECK(got.written == want.written);
        if (want.error == EILSEQ && d.from == &internal_ucs4_desc) {
            // Only what is no character is illegal: U+FFFE, U+FFFF and those
            // beyond the BMP are characters BIG5 lacks.
            FUZZ_CHECK(!internal_is_char(internal_load(
                reinterpret_cast<const unsigned char *>(chunk.data()) + want.consumed)));
        }
        if (want.error == EILSEQ || (want.error == EINVAL && want.consumed == 0) ||
            (want.consumed == 0 && p.room == 0)) {
            return;
        }
        pos += want.consumed;
        if (want.consumed == 0 && i > pieces.size() + 2) {
            return; // too little room for the next character, call after call
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::byte_reader r(data, size);
    const uint32_t word = r.u32();
    const bool reading = (word & READING) != 0;
    const int flags = static_cast<int>(word) & (reading ? READING_FLAGS : WRITING_FLAGS);
    std::vector<piece> pieces(r.u8() % 8);
    for (piece &p : pieces) {
        p.values = r.u8();
        p.room = r.u8();
    }
    std::string text = r.rest();
    const direction d =
        reading
            ? direction{&big5_decode_desc, &internal_ucs4_desc, &big5_internal_pair_loop, 1}
            : direction{&internal_ucs4_desc, &big5_desc, &internal_big5_pair_loop, INTERNAL_UNIT};
    text.resize(text.size() / d.unit * d.unit);
    return fuzz::with_each_kernel([&] { run(d, flags, pieces, text); });
}
