// Characters BIG5 lacks: replacement, discard, hex escapes and
// transliteration through a plug-in function the test installs itself.
#include "icv/engine.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

using test::bytes;
using test::FAILED;
using test::handle;
using test::iconv_once;
using test::ucs2;

// Stand-in plug-in functions, keyed on the character they are asked about.
int fake_translit(uint32_t *out, int32_t *out_len, const uint32_t *in, int32_t in_len) {
    // Lengths on both sides are in bytes, so 4 means exactly one UCS-4 value. A return of 0 means
    // there is no approximation, and *out_len is then left alone.
    if (in_len != 4) {
        return 0;
    }
    switch (in[0]) {
    case 0xE9: // é -> e
        out[0] = 'e';
        *out_len = 4;
        return 1;
    case 0x20AC: // € -> EUR
        out[0] = 'E';
        out[1] = 'U';
        out[2] = 'R';
        *out_len = 12;
        return 1;
    case 0x200B: // zero-width space -> nothing
        *out_len = 0;
        return 1;
    case 0xC5: // Å -> A, then a value BIG5 cannot write
        // The first value is writable and the second is not. The Transliteration test expects a
        // single "?" for it, so an approximation is used whole or not at all and the "A" must not
        // reach the output.
        out[0] = 'A';
        out[1] = 0xE9;
        *out_len = 8;
        return 1;
    case 0xC6: // claims more than the buffer could hold
        *out_len = 40;
        return 1;
    case 0xC7: // a length that is no multiple of 4
        out[0] = 'C';
        *out_len = 3;
        return 1;
    case 0x4E00 + 1: // never asked: BIG5 has it
        return 1;
    default:
        return 0;
    }
}

// One conversion call: out is what that call alone writes, without a flush, and result is the
// number of characters it counts as non-identical.
struct case_row {
    const char *name;
    int flags;
    bytes in;
    bytes out;
    size_t result;
};

// Each row gets a fresh handle, so no count or pending state passes from one row to the next. The
// function is installed after the open and replaces whatever the open left in translit_fn. Every
// row must also consume its whole input, discarded characters included.
void run_cases(const std::vector<case_row> &cases, bool with_translit) {
    for (const case_row &c : cases) {
        handle h(c.flags);
        if (with_translit) {
            h.st()->translit_fn = fake_translit;
        }
        const test::outcome o = iconv_once(h.cd(), c.in);
        EXPECT_EQ(o.output, c.out) << c.name;
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.consumed, c.in.size()) << c.name;
    }
}

constexpr int DISCARD = CONV_NON_ID_DISCARD;
constexpr int HEX = CONV_NON_ID_REPLACE_HEX;
constexpr int TRANSLIT = CONV_NON_ID_TRANSLIT;

TEST(NonIdentical, Policies) {
    const bytes e = ucs2({0xE9});
    // The hex escape is made from the input bytes, not from the character: é is 00 E9 in UCS-2BE,
    // so it gives "NI--00" and then "NI--E9", 12 bytes that count as one character.
    run_cases({{"replacement by default", 0, e, "?", 1},
               {"discarded and counted", DISCARD, e, "", 1},
               {"hex escape", HEX, e, "NI--00NI--E9", 1},
               {"discard before hex", DISCARD | HEX, e, "", 1},
               {"two in one call", 0, e + ucs2("A") + ucs2({0x20AC}), "?A?", 2},
               {"table characters are not counted", DISCARD, ucs2({0x4E00, 0xE9}), "\xA4\x40", 1}},
              false);
}

TEST(NonIdentical, IllegalDiscardDoesNotCount) {
    handle h(CONV_ILLEGAL_DISCARD);
    // 0xD800 is a surrogate and illegal in UCS-2, so the illegal-input flag drops it uncounted. é
    // is valid but lacking in BIG5, so it becomes "?" and makes up the whole count of 1.
    const test::outcome o = iconv_once(h.cd(), ucs2({0xD800, 0xE9}));
    EXPECT_EQ(o.output, "?");
    EXPECT_EQ(o.result, 1u);
}

TEST(NonIdentical, Transliteration) {
    // An approximated character still counts as non-identical, even when it yields nothing or
    // three letters. The rows with combined flags fix the precedence: discard, then hex, then
    // transliteration. With the flag clear, an installed function is not used.
    run_cases({{"approximation", TRANSLIT, ucs2({0xE9}), "e", 1},
               {"several values", TRANSLIT, ucs2({0x20AC}), "EUR", 1},
               {"dropped by the plug-in", TRANSLIT, ucs2({0x200B}), "", 1},
               {"unwritable value after writable ones", TRANSLIT, ucs2({0xC5}), "?", 1},
               {"no approximation", TRANSLIT, ucs2({0x00E8}), "?", 1},
               {"impossible length", TRANSLIT, ucs2({0xC6}), "?", 1},
               {"length not a whole value", TRANSLIT, ucs2({0xC7}), "?", 1},
               {"flag clear", 0, ucs2({0xE9}), "?", 1},
               {"discard before transliteration", TRANSLIT | DISCARD, ucs2({0xE9}), "", 1},
               {"hex before transliteration", TRANSLIT | HEX, ucs2({0xE9}), "NI--00NI--E9", 1},
               {"all three", TRANSLIT | HEX | DISCARD, ucs2({0xE9}), "", 1}},
              true);
}

// A source that reads U+00E9 as U+1F600, which a UCS-2 target cannot write.
int astral_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    const int ret = ucs2be_desc.inc_to_ucs4(ucs4, ucs4_len, inc);
    // The value is swapped only after the real reader has succeeded, so errors and short input
    // pass through unchanged.
    if (ret > 0 && inc == 0xE9) {
        *ucs4 = 0x1F600;
    }
    return ret;
}

int astral_translit(uint32_t *out, int32_t *out_len, const uint32_t *in, int32_t in_len) {
    if (in_len != 4 || in[0] != 0x1F600) {
        return 0;
    }
    out[0] = ':';
    out[1] = ')';
    *out_len = 8;
    return 1;
}

// The target is given one value at a time: UCS-2's ucs4_to_inc takes no more.
TEST(NonIdentical, TransliterationIsConvertedValueByValue) {
    encoding_desc source = ucs2be_desc;
    source.inc_to_ucs4 = astral_inc_to_ucs4;
    conv_state st{};
    st.from_enc = &source;
    st.to_enc = &ucs2be_desc;
    ASSERT_EQ(_generic_iconv_open(&st), 1);
    // The flags are still 0 during the open, so the open has no request for transliteration to act
    // on. The flag and the function are then set by hand.
    st.flags = TRANSLIT;
    st.translit_fn = astral_translit;
    // é is read as U+1F600, which the target refuses, and the function turns it into ':' and ')'.
    // Both are written as UCS-2 units, yet the result is 1, as one input character was replaced.
    const test::outcome o = iconv_once(&st, ucs2({'x', 0xE9}));
    _generic_iconv_close(&st);
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.output, ucs2("x:)"));
}

TEST(NonIdentical, ReplacementThatDoesNotFitIsCountedOnce) {
    handle h(HEX);
    const bytes in = ucs2({0x41, 0xE9});
    // "A" takes one of the 12 bytes and leaves 11 for a 12-byte escape. The call stops after the
    // two input bytes of "A". The retry starts at é with exactly enough room, and its result of 1
    // shows that the failed attempt left no count behind.
    test::outcome o = iconv_once(h.cd(), in, 12);
    EXPECT_EQ(o.result, FAILED);
    EXPECT_EQ(o.error, E2BIG);
    EXPECT_EQ(o.consumed, 2u);
    EXPECT_EQ(o.output, "A");
    o = iconv_once(h.cd(), in.substr(2), 12);
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.output, "NI--00NI--E9");
}

TEST(NonIdentical, ProcessStagesWhatTheFlagsChoose) {
    handle h;
    uint32_t stage[128];
    int32_t len = -1;
    const unsigned char raw[2] = {0x00, 0xE9};
    const uint32_t ucs4 = 0xE9;
    // The raw length and the UCS-4 length are both in bytes, as is the length returned: 4 is one
    // staged value. Nothing is written to an output buffer here, only to stage.
    process_non_identical(h.st(), stage, &len, raw, 2, &ucs4, 4);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(stage[0], 0x3Fu);
    h.st()->flags = TRANSLIT;
    h.st()->translit_fn = fake_translit;
    process_non_identical(h.st(), stage, &len, raw, 2, &ucs4, 4);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(stage[0], uint32_t{'e'});
    // An empty UCS-4 form is not offered to the plug-in.
    process_non_identical(h.st(), stage, &len, raw, 2, &ucs4, 0);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(stage[0], 0x3Fu);
    // All three calls add to the count, the transliterated one as well as the two replaced by "?".
    EXPECT_EQ(h.st()->num_non_identical, 3u);
}

} // namespace
