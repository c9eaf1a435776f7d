// The engine's entry points on states a caller builds around the exported
// descriptors: either direction of UCS-2BE and BIG5, one descriptor on both
// sides, BIG5 dense wide characters on either side, a direct-conversion hook,
// and composition on read or decomposition on output with a fuzz-chosen
// table. Only states the engine documents as valid are built. Every call must
// keep the invariants of check_call, and the text converted in pieces that
// end on character boundaries must come out as in one call.
//
// Input: configuration byte, composition rows (count byte, then per row a
// length byte, four sequence bytes and a composed-value byte), flag word
// (4 bytes), pieces (count byte, then length and room bytes), then the text.
#include "fuzz_support.h"

#include <vector>

namespace {

using fuzz::FAILED;

// Configuration byte. The low two bits choose the descriptors:
// 0 UCS-2BE to BIG5, 1 BIG5 to UCS-2BE, 2 BIG5 on both sides, 3 UCS-2BE on both.
// With DECODE, BIG5 is read by the decoding module's descriptor.
constexpr uint8_t PAIR_MASK = 0x03;
constexpr uint8_t WIDE = 0x04;      // the BIG5 side is in dense wide characters
constexpr uint8_t DIRECT = 0x08;    // install the direct-conversion hook
constexpr uint8_t COMPOSE = 0x10;   // attach the composition table
constexpr uint8_t DECOMPOSE = 0x20; // with COMPOSE: decompose on output instead
constexpr uint8_t NO_MODE = 0x40;   // with COMPOSE: a mode that does neither
constexpr uint8_t DECODE = 0x80;    // the BIG5 side is big5_decode_desc (the decoding reader)

// A source inc to target inc hook over ASCII and a few ranges; 0xFFFF000x
// values are composed target characters for decomposition.
int direct_conv(uint32_t *stage, uint32_t inc) {
    if (inc < 0x80) {
        *stage = inc;
        return 1;
    }
    if (inc >= 0xD800 && inc < 0xE000) {
        return -1;
    }
    if (inc == 0xE9 || (inc >= 0x100 && inc < 0x180)) {
        return 0;
    }
    if (inc >= 0x3000 && inc < 0x3010) {
        *stage = ICV_INC_COMPOSED_MIN + (inc & 3);
        return 1;
    }
    *stage = '#';
    return 1;
}

struct config {
    const encoding_desc *from;
    const encoding_desc *to;
    bool from_wchar = false;
    bool to_wchar = false;
    bool direct = false;
    int32_t compose_mode = -1; // -1: no table
    std::vector<compose_row> rows;
    size_t unit = 0; // input bytes per character, 0 for BIG5 bytes
};

// Where the characters of `text` end, as the source reads them: BIG5 takes a
// lead byte with whatever follows it, any other byte alone.
std::vector<bool> char_ends(const config &cfg, const std::string &text) {
    std::vector<bool> ends(text.size() + 1, false);
    ends[0] = true;
    ends[text.size()] = true;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t len = cfg.unit != 0 ? cfg.unit : (b >= 0xA1 && b <= 0xFE) ? 2 : 1;
        if (cfg.unit == 0 && cfg.from == &big5_decode_desc) {
            // The decoding reader takes a lead byte alone before an ASCII
            // byte it makes no character with: its own reading tells.
            conv_state probe{};
            uint32_t inc = 0;
            const auto *at = reinterpret_cast<const unsigned char *>(text.data() + i);
            const size_t read = cfg.from->read_char(&probe, at, text.size() - i, &inc);
            len = read != 0 ? read : text.size() - i;
        }
        len = std::min(len, text.size() - i);
        i += len;
        ends[i] = true;
    }
    return ends;
}

config read_config(fuzz::byte_reader &r) {
    const uint8_t c = r.u8();
    config cfg;
    const uint8_t pair = c & PAIR_MASK;
    const encoding_desc *big5 = (c & DECODE) ? &big5_decode_desc : &big5_desc;
    cfg.from = (pair == 0 || pair == 3) ? &ucs2be_desc : big5;
    cfg.to = (pair == 1 || pair == 3) ? &ucs2be_desc : big5;
    if (c & WIDE) {
        // Only BIG5 has a wide form, and only one side may use it.
        cfg.from_wchar = cfg.from == big5;
        cfg.to_wchar = !cfg.from_wchar && cfg.to == big5;
    }
    cfg.direct = (c & DIRECT) != 0;
    cfg.unit = cfg.from_wchar ? 4 : cfg.from == &ucs2be_desc ? 2 : 0;

    // Composition needs two descriptors, and sequences that every target
    // here can write: ASCII. Composed values read as source characters must
    // be incs the source could read.
    const uint8_t rows = r.u8() % 5;
    if (!(c & COMPOSE) || cfg.from == cfg.to || rows == 0) {
        return cfg;
    }
    cfg.compose_mode = (c & NO_MODE) ? 2 : (c & DECOMPOSE) ? 1 : 0;
    static const uint32_t ucs2_composed[] = {'X', 'Y', 0xE9, 0x4E00, 0x20AC, 0xFEFF};
    static const uint32_t big5_composed[] = {'X', 'Y', 0xA440, 0xA1A1, 0x00, 0x7F};
    for (uint8_t i = 0; i < rows; ++i) {
        compose_row row{};
        row.seq_len = r.u8() % 5;
        for (uint32_t &v : row.seq) {
            v = 0x41 + r.u8() % 6; // "A" to "F": rows share beginnings
        }
        const uint8_t composed = r.u8();
        if (cfg.compose_mode == 1) {
            row.composed = ICV_INC_COMPOSED_MIN + composed % 4;
        } else {
            row.composed = cfg.from == &ucs2be_desc ? ucs2_composed[composed % 6]
                                                    : big5_composed[composed % 6];
        }
        cfg.rows.push_back(row);
    }
    return cfg;
}

class engine_state {
  public:
    explicit engine_state(const config &cfg, int flags) {
        st_.from_enc = cfg.from;
        st_.to_enc = cfg.to;
        st_.from_wchar = cfg.from_wchar;
        st_.to_wchar = cfg.to_wchar;
        st_.direct_conv = cfg.direct ? direct_conv : nullptr;
        if (cfg.compose_mode >= 0) {
            st_.compose_mode = cfg.compose_mode;
            st_.compose_tab = cfg.rows.data();
            st_.compose_tab_len = static_cast<uint32_t>(cfg.rows.size());
        }
        FUZZ_CHECK(_generic_iconv_open(&st_) == 1);
        st_.flags = flags;
    }
    ~engine_state() { _generic_iconv_close(&st_); }
    engine_state(const engine_state &) = delete;
    engine_state &operator=(const engine_state &) = delete;
    conv_state *st() { return &st_; }

  private:
    conv_state st_{};
};

using fuzz::call_result;

call_result call(conv_state *st, const std::string &window, size_t room) {
    const call_result c = fuzz::checked_call(
        [st](char **in, size_t *inleft, char **out, size_t *outleft) {
            return _generic_iconv(st, in, inleft, out, outleft);
        },
        window, room);
    FUZZ_CHECK(st->hex_len >= 0 && st->hex_len < 6);
    FUZZ_CHECK(st->compose_len <= 4);
    return c;
}

std::string flush_all(conv_state *st, const std::vector<size_t> &rooms) {
    std::string out;
    for (size_t i = 0;; ++i) {
        const size_t room = i < rooms.size() ? rooms[i] : size_t{256};
        fuzz::exact_buffer buf(room);
        char *outp = buf.data();
        size_t outleft = room;
        const fuzz::call_frame before{nullptr, 0, outp, outleft};
        const size_t result = _generic_iconv(st, nullptr, nullptr, &outp, &outleft);
        fuzz::check_call(before, nullptr, 0, outp, outleft, result, errno, true);
        out += std::string(buf.data(), room - outleft);
        if (result != FAILED) {
            FUZZ_CHECK(st->hex_len == 0 && st->compose_len == 0);
            return out;
        }
    }
}

struct run {
    std::string output;
    size_t consumed = 0;
    int error = 0;
};

run in_one_call(const config &cfg, int flags, const std::string &text) {
    engine_state s(cfg, flags);
    // An escape in wide characters: 24 output bytes for one input byte.
    const call_result c = call(s.st(), text, text.size() * 32 + 64);
    return {c.written + flush_all(s.st(), {}), c.consumed, c.error};
}

struct piece {
    size_t len;
    size_t room;
};

run in_pieces(const config &cfg, int flags, const std::string &text,
              const std::vector<piece> &pieces) {
    engine_state s(cfg, flags);
    const std::vector<bool> ends = char_ends(cfg, text);
    run r;
    size_t next = 0;
    size_t end = 0;
    size_t stalled = 0;
    std::vector<size_t> rooms;
    for (const piece &p : pieces) {
        rooms.push_back(p.room);
    }
    while (r.consumed < text.size()) {
        const piece p = next < pieces.size() ? pieces[next] : piece{text.size(), 4096};
        ++next;
        // Pieces end on character boundaries.
        end = std::min(text.size(), std::max(end, r.consumed) + p.len);
        while (!ends[end]) {
            ++end;
        }
        const call_result c =
            call(s.st(), text.substr(r.consumed, end - r.consumed), p.room + stalled * 16);
        r.consumed += c.consumed;
        r.output += c.written;
        FUZZ_CHECK(ends[r.consumed]);
        stalled = (c.consumed == 0 && c.written.empty()) ? stalled + 1 : 0;
        if (c.result != FAILED || c.error == E2BIG) {
            continue;
        }
        if (c.error == EINVAL && end < text.size()) {
            continue;
        }
        r.error = c.error;
        break;
    }
    r.output += flush_all(s.st(), rooms);
    return r;
}

} // namespace

static int test_one_input(const uint8_t *data, size_t size) {
    fuzz::byte_reader r(data, size);
    const config cfg = read_config(r);
    const auto flags = static_cast<int>(r.u32());
    std::vector<piece> pieces(r.u8() % 32);
    for (piece &p : pieces) {
        p.len = r.u8() % 64;
        p.room = r.u8() % 48;
    }
    const std::string text = r.rest();
    const run whole = in_one_call(cfg, flags, text);
    const run split = in_pieces(cfg, flags, text, pieces);
    // With composition on read, an escape candidate that an earlier call
    // held and that then fails is written as text without being composed
    // (tests/reliability/regression_test.cpp: HeldEscapeTextGoesOutAsText), so
    // restoring is left out of the comparison there.
    const int hex_flags = fuzz::RESTORE_FLAGS;
    const bool composing = cfg.compose_mode == 0;
    const bool restoring_while_composing = composing && (flags & hex_flags) != 0;
    // A composed BIG5 character has no Unicode value here (the reverse table
    // has no rows), so it is illegal; with no policy for it the call stops
    // at it, and when an earlier call consumed its first characters that
    // position differs from one call's by design.
    const bool stops_inside_sequence = composing && cfg.from != &ucs2be_desc &&
                                       (flags & (CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_SUBST)) == 0;
    if (!restoring_while_composing && !stops_inside_sequence) {
        FUZZ_CHECK(split.output == whole.output);
        FUZZ_CHECK(split.consumed == whole.consumed);
        FUZZ_CHECK(split.error == whole.error);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz::with_each_kernel([&] { test_one_input(data, size); });
}
