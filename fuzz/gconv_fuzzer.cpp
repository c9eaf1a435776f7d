// The gconv module's loop for glibc's internal form (UCS-4 in the host's
// byte order) -> BIG5 against the engine's descriptor-pointer loop on the
// same input, call by call, for every block kernel this CPU runs: the same
// result, errno, consumed input and bytes, and nothing written past the room.
//
// Input: flag word (4 bytes), pieces (count byte, then per piece a length
// byte in values and a room byte), then the values (4 bytes each, any value).
#include "fuzz_support.h"
#include "gconv_pairs.h"
#include "internal_ucs4.h"

#include <vector>

namespace {

using fuzz::FAILED;

constexpr int WRITING_FLAGS = CONV_ILLEGAL_SUBST | CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_REPLACE_HEX |
                              CONV_NON_ID_DISCARD | CONV_NON_ID_REPLACE_HEX | CONV_NON_ID_TRANSLIT;
constexpr char UNTOUCHED = '\xA5';
constexpr size_t GUARD = 16;

struct piece {
    size_t values;
    size_t room;
};

fuzz::call_result call(conv_state *st, bool fast, const std::string &in, size_t room) {
    fuzz::exact_buffer src(in);
    std::string buf(room + GUARD, UNTOUCHED);
    char *inp = src.data();
    size_t in_left = in.size();
    char *out = buf.data();
    size_t out_left = room;
    errno = 0;
    const size_t ret = fast ? internal_big5_pair_loop.convert(st, &inp, &in_left, &out, &out_left)
                            : _generic_iconv(st, &inp, &in_left, &out, &out_left);
    for (size_t i = room; i < buf.size(); ++i) {
        FUZZ_CHECK(buf[i] == UNTOUCHED);
    }
    return {ret, ret == FAILED ? errno : 0, in.size() - in_left,
            buf.substr(0, static_cast<size_t>(out - buf.data()))};
}

void run(int flags, const std::vector<piece> &pieces, const std::string &text) {
    const encoding_desc slow_desc = internal_ucs4_desc; // no compiled loop is listed for it
    conv_state fast{};
    conv_state slow{};
    for (auto [st, desc] : {std::pair{&fast, &internal_ucs4_desc}, std::pair{&slow, &slow_desc}}) {
        st->from_enc = desc;
        st->to_enc = &big5_desc;
        st->flags = flags;
        st->translit_fn = fuzz::plugin_transliterate();
    }
    size_t pos = 0;
    for (size_t i = 0; pos < text.size(); ++i) {
        const piece p = pieces.empty() ? piece{text.size(), 255} : pieces[i % pieces.size()];
        const std::string chunk = text.substr(pos, std::max<size_t>(1, p.values) * INTERNAL_UNIT);
        const fuzz::call_result want = call(&slow, false, chunk, p.room);
        const fuzz::call_result got = call(&fast, true, chunk, p.room);
        FUZZ_CHECK(got.result == want.result);
        FUZZ_CHECK(got.error == want.error);
        FUZZ_CHECK(got.consumed == want.consumed);
        FUZZ_CHECK(got.written == want.written);
        if (want.error == EILSEQ || (want.consumed == 0 && p.room == 0)) {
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
    const int flags = static_cast<int>(r.u32()) & WRITING_FLAGS;
    std::vector<piece> pieces(r.u8() % 8);
    for (piece &p : pieces) {
        p.values = r.u8();
        p.room = r.u8();
    }
    std::string text = r.rest();
    text.resize(text.size() & ~(INTERNAL_UNIT - 1));
    return fuzz::with_each_kernel([&] { run(flags, pieces, text); });
}
