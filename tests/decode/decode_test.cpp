// BIG5%UCS-2BE through its entry points (the static engine with the
// decoding module's _icv_open): what every byte value decodes to, how broken
// input is cut into illegal units, the policies, restored escapes, the
// one-shot conversion, and splits that never change the result.
#include "kernel_levels.h"
#include "support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using test::bytes;
using test::FAILED;
using test::hex_bytes;

// UCS-2BE bytes of the given code units, and raw bytes appended.
bytes units(std::initializer_list<uint32_t> list) {
    return test::ucs2(list);
}

// Codes that decode although no Unicode value encodes to them.
const std::map<uint32_t, uint32_t> DECODE_ONLY = {
    {0xA15A, 0x2574}, {0xA1C3, 0xFFE3}, {0xA1C5, 0x02CD}, {0xA1FE, 0xFF0F},
    {0xA240, 0xFF3C}, {0xA2CC, 0x5341}, {0xA2CE, 0x5345},
};

TEST(Decode, EveryTwoByteValue) {
    std::map<uint32_t, uint32_t> want = DECODE_ONLY;
    for (const map_row &row : unicode_big5_tab) {
        want.emplace(row.value, row.key);
    }
    test::handle h;
    size_t decoded = 0;
    size_t decode_only = 0;
    for (uint32_t v = 0x8100; v <= 0xFEFF; ++v) {
        const test::outcome o = test::iconv_once(h.cd(), hex_bytes({int(v >> 8), int(v & 0xFF)}));
        const auto it = want.find(v);
        if (it != want.end()) {
            ASSERT_EQ(o.result, 0u) << std::hex << v;
            ASSERT_EQ(o.consumed, 2u) << std::hex << v;
            ASSERT_EQ(o.output, units({it->second})) << std::hex << v;
            ++decoded;
            decode_only += DECODE_ONLY.count(v);
        } else {
            // Not a character: refused, nothing consumed, nothing written.
            ASSERT_EQ(o.result, FAILED) << std::hex << v;
            ASSERT_EQ(o.error, EILSEQ) << std::hex << v;
            ASSERT_EQ(o.consumed, 0u) << std::hex << v;
            ASSERT_EQ(o.output, "") << std::hex << v;
        }
    }
    EXPECT_EQ(decoded, size_t{UNICODE_BIG5_TAB_ROWS} + DECODE_ONLY.size());
    EXPECT_EQ(decode_only, DECODE_ONLY.size());
}

TEST(Decode, EverySingleByte) {
    test::handle h;
    for (int b = 0; b < 256; ++b) {
        const test::outcome o = test::iconv_once(h.cd(), hex_bytes({b}));
        if (b < 0x80) {
            ASSERT_EQ(o.result, 0u) << b;
            ASSERT_EQ(o.output, units({uint32_t(b)})) << b;
        } else if (b >= 0xA1 && b <= 0xFE) {
            // A lead byte at the end of the input waits for its trail byte.
            ASSERT_EQ(o.error, EINVAL) << b;
            ASSERT_EQ(o.consumed, 0u) << b;
        } else {
            ASSERT_EQ(o.error, EILSEQ) << b;
            ASSERT_EQ(o.consumed, 0u) << b;
        }
    }
}

TEST(Decode, LeadByteAtTheEndIsCompletedByTheNextCall) {
    test::handle h;
    const test::outcome first = test::iconv_once(h.cd(), hex_bytes({0x41, 0xA4}));
    EXPECT_EQ(first.result, FAILED);
    EXPECT_EQ(first.error, EINVAL);
    EXPECT_EQ(first.consumed, 1u);
    EXPECT_EQ(first.output, units({0x41}));
    const test::outcome second = test::iconv_once(h.cd(), hex_bytes({0xA4, 0x40}));
    EXPECT_EQ(second.result, 0u);
    EXPECT_EQ(second.output, units({0x4E00}));
}

// An illegal unit never swallows an ASCII byte: after a broken lead byte the
// ASCII byte is read again, whether the pair was malformed or well-formed
// but without a character. A non-ASCII byte after the lead goes with it.
TEST(Decode, AsciiAfterABrokenLeadByteIsKept) {
    struct policy {
        int flags;
        const char *name;
    };
    const policy policies[] = {{CONV_ILLEGAL_DISCARD, "discard"},
                               {CONV_ILLEGAL_SUBST, "subst"},
                               {CONV_ILLEGAL_REPLACE_HEX, "hex"}};
    struct sample {
        bytes in;
        bytes discard, subst, hex; // as ASCII text
    };
    const sample samples[] = {
        {hex_bytes({0xA1, 0x0A}), "\n", "?\n", "IL--A1\n"},
        {hex_bytes({0xA1, '<', 'p'}), "<p", "?<p", "IL--A1<p"},
        {hex_bytes({'"', 0xFE, '"'}), "\"\"", "\"?\"", "\"IL--FE\""},
        {hex_bytes({0xC8, 0x40}), "@", "?@", "IL--C8@"}, // well-formed, no character
        {hex_bytes({0xFA, 0x7E, 0xA1}), "~", "?~", "IL--FA~"},
        {hex_bytes({0xA1, 0x00, 'x'}), bytes(1, '\0') + "x", "?" + bytes(1, '\0') + "x",
         "IL--A1" + bytes(1, '\0') + "x"},
        {hex_bytes({0xA1, 0xFF, 'A'}), "A", "?A", "IL--A1IL--FFA"}, // a pair
        {hex_bytes({0xC8, 0xA1, 'A'}), "A", "?A", "IL--C8IL--A1A"}, // a pair
        {hex_bytes({0x80, 'A', 0xFF}), "A", "?A?", "IL--80AIL--FF"},
    };
    for (const policy &p : policies) {
        for (const sample &s : samples) {
            const bytes &text = p.flags == CONV_ILLEGAL_DISCARD ? s.discard
                                : p.flags == CONV_ILLEGAL_SUBST ? s.subst
                                                                : s.hex;
            EXPECT_EQ(test::convert(s.in, p.flags), test::ucs2(text)) << p.name << " " << text;
        }
    }
    // Without a policy the call stops before the lead byte.
    test::handle h;
    const test::outcome o = test::iconv_once(h.cd(), hex_bytes({'a', 0xA1, 0x0A}));
    EXPECT_EQ(o.error, EILSEQ);
    EXPECT_EQ(o.consumed, 1u);
}

// Escapes in the BIG5 input come back as the raw bytes they stand for,
// straight into the UCS-2BE output, which may then end at an odd length.
TEST(Decode, RestoresEscapesIntoRawBytes) {
    constexpr int IL = CONV_ILLEGAL_RESTORE_HEX;
    constexpr int NI = CONV_NON_ID_RESTORE_HEX;
    struct sample {
        const char *name;
        bytes in;
        int flags;
        bytes out;
    };
    const sample samples[] = {
        {"illegal", bytes("IL--41"), IL, hex_bytes({0x41})},
        {"non-identical, lower case", bytes("NI--e9"), NI, hex_bytes({0xE9})},
        {"only the other kind restored", bytes("IL--41"), NI, test::ucs2("IL--41")},
        {"a unit from two escapes", bytes("NI--00NI--E9A"), NI, hex_bytes({0x00, 0xE9, 0x00, 'A'})},
        {"not a digit", bytes("IL--8G"), IL, test::ucs2("IL--8G")},
        {"between characters", hex_bytes({0xA4, 0x40}) + "IL--D8" + "x", IL | NI,
         hex_bytes({0x4E, 0x00, 0xD8, 0x00, 'x'})},
        {"after a lead byte without a character", hex_bytes({0xC8}) + "IL--41",
         IL | CONV_ILLEGAL_DISCARD, hex_bytes({0x41})},
    };
    for (const sample &s : samples) {
        EXPECT_EQ(test::convert(s.in, s.flags), s.out) << s.name;
    }
    // Split at a character boundary: the first call keeps "IL" pending.
    test::handle h(IL);
    const test::outcome first = test::iconv_once(h.cd(), "IL");
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(first.output, "");
    EXPECT_EQ(test::iconv_once(h.cd(), "--41").output, hex_bytes({0x41}));
}

TEST(Decode, OneShotConversion) {
    struct sample {
        const char *name;
        bytes in;
        int flags;
        size_t result;
        int error;
        size_t in_left;
        bytes out;
    };
    const bytes nul(1, '\0');
    const sample samples[] = {
        {"NUL ends it", "A" + nul + "B", 0, 0, 0, 2, units({'A'})},
        {"NUL skipped", "A" + nul + "B", ICONVSTR_SKIP_NUL, 0, 0, 0, units({'A', 'B'})},
        {"cut-off character", hex_bytes({'A', 0xA4}), 0, FAILED, EINVAL, 1, units({'A'})},
        {"cut-off character as ?", hex_bytes({'A', 0xA4}), ICONVSTR_ILLEGAL_SUBST, 0, 0, 0,
         units({'A', '?'})},
        {"illegal unit", hex_bytes({'A', 0x80, 'B'}), 0, FAILED, EILSEQ, 2, units({'A'})},
        {"illegal unit as ?", hex_bytes({0xA4, 0x40, 0x80, 'B'}), ICONVSTR_ILLEGAL_SUBST, 0, 0, 0,
         units({0x4E00, '?', 'B'})},
        {"other bits ignored", hex_bytes({0x80}), CONV_ILLEGAL_DISCARD, FAILED, EILSEQ, 1, ""},
    };
    for (const sample &s : samples) {
        bytes copy = s.in;
        char out[64];
        size_t in_len = copy.size();
        size_t out_len = sizeof out;
        errno = 0;
        const size_t ret = _icv_iconvstr(copy.data(), &in_len, out, &out_len, s.flags);
        EXPECT_EQ(ret, s.result) << s.name;
        EXPECT_EQ(ret == FAILED ? errno : 0, s.error) << s.name;
        EXPECT_EQ(in_len, s.in_left) << s.name;
        EXPECT_EQ(bytes(out, sizeof out - out_len), s.out) << s.name;
    }
}

// BIG5 text of everything the decoder meets: ASCII, characters, decode-only
// codes, broken and cut pairs, illegal bytes, escapes whole and broken, NUL.
bytes random_big5(std::mt19937 &rng, size_t pieces) {
    const std::vector<bytes> parts = {bytes("The quick brown fox "),
                                      hex_bytes({0xA4, 0x40, 0xA4, 0x41, 0xA1, 0x40}),
                                      hex_bytes({0xC9, 0x4A, 0xF9, 0xDC, 0xC6, 0xA1}),
                                      hex_bytes({0xA1, 0x5A, 0xA2, 0xCE}),
                                      hex_bytes({0xA1, 0x0A}),
                                      hex_bytes({0xC8, 0x40}),
                                      hex_bytes({0xA1, 0xFF}),
                                      hex_bytes({0x80, 0xFF, 0xA0}),
                                      bytes(1, '\0'),
                                      bytes("IL--41"),
                                      bytes("NI--e9"),
                                      bytes("IL-"),
                                      bytes("NI--8"),
                                      bytes("IL--4"),
                                      hex_bytes({0xC8}) + "IL--D8"};
    bytes in;
    for (size_t i = 0; i < pieces; ++i) {
        if (rng() % 4 == 0) {
            in += static_cast<char>(rng() % 256);
        } else {
            in += parts[rng() % parts.size()];
        }
    }
    if (rng() % 4 == 0) {
        in += '\xA4'; // a cut-off last character
    }
    return in;
}

constexpr int ALL_FLAGS[] = {CONV_ILLEGAL_SUBST,       CONV_ILLEGAL_DISCARD,
                             CONV_ILLEGAL_REPLACE_HEX, CONV_ILLEGAL_RESTORE_HEX,
                             CONV_NON_ID_DISCARD,      CONV_NON_ID_REPLACE_HEX,
                             CONV_NON_ID_RESTORE_HEX,  CONV_NON_ID_TRANSLIT};

TEST(Decode, PiecesGiveWhatOneCallGives) {
    std::mt19937 rng(1212);
    for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
        const int flags = test::flags_of(combo, ALL_FLAGS);
        const bytes in = random_big5(rng, 400);
        test::handle whole(flags);
        test::outcome one = test::iconv_once(whole.cd(), in, in.size() * 16 + 64);
        const test::outcome tail = test::flush(whole.cd());
        for (size_t max_piece : {size_t{1}, size_t{7}, size_t{300}}) {
            test::handle pieces(flags);
            const test::stream_outcome s =
                test::convert_in_pieces(pieces.cd(), in, rng, max_piece, 40, 1);
            ASSERT_EQ(s.error, one.error) << "flags " << flags << " piece " << max_piece;
            ASSERT_EQ(s.consumed, one.consumed) << "flags " << flags << " piece " << max_piece;
            ASSERT_EQ(s.output, one.output + tail.output)
                << "flags " << flags << " piece " << max_piece;
        }
    }
}

} // namespace
