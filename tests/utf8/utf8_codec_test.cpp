// Reading and writing UTF-8, through the compiled loops of both pairs and
// through the descriptor path alike: the ill-formed forms, sequences cut at
// the end of the input, the byte-order mark, characters BIG5 lacks, and the
// escapes in both directions.
#include "utf8_support.h"

#include <gtest/gtest.h>

#include <algorithm>

// Runs UTF-8 to BIG5 and BIG5 to UTF-8 conversions and compares the output bytes, result, error
// and consumed count with written-out expectations. The pair list defined here names the compiled
// loops that the test program offers. Tests of the fixture build a test::state from their
// parameter, so each expectation has to hold on both paths, and one state may take several calls
// in a row when carried-over behaviour matters. The last test leaves the conversion loop out and
// calls the functions of utf8_desc directly.
const generic_pair_list utf8_test_pairs = {test::utf8_loops, std::size(test::utf8_loops)};

namespace {

using test::bytes;
using test::direction;
using test::from_hex;
using test::utf8;

// Each test runs on the compiled loop (false) and on the descriptor path (true).
class Utf8Codec : public ::testing::TestWithParam<bool> {
  protected:
    // Each call gives a fresh state, so flags and pending input never leak from one case to the
    // next. Tests of the other direction construct test::state themselves.
    test::state utf8_to_big5(int flags, bool one_shot = false) {
        return test::state(direction::utf8_to_big5, GetParam(), flags, one_shot);
    }
};
// The parameter becomes the suffix of the test name, "loop" or "descriptors", so a failure shows
// which path broke.
INSTANTIATE_TEST_SUITE_P(Paths, Utf8Codec, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "descriptors" : "loop"; });

// Ill-formed UTF-8 between "a" and "中z". The counts and the BIG5 expected
// under CONV_ILLEGAL_SUBST | CONV_NON_ID_DISCARD were computed with Python
// 3.11.7 when this table was written: every U+FFFD of
// (b"a" + bytes + "中z".encode()).decode("utf-8", "replace") as "?", the
// other characters as BIG5, those BIG5 lacks left out.
struct ill_formed_case {
    const char *name;
    // Hex text for from_hex, without the "a" and "中z" that the test puts around it.
    const char *bytes;
    // Has to equal the number of 3F bytes in big5; the test counts '?' in the output to check it.
    int replacements;
    // The whole expected output, surroundings included: 61 is "a", A4 A4 is 中 and 7A is "z".
    const char *big5;
};

// A lead byte and the continuations that may legally follow it make one unit; a byte that cannot
// continue starts a new one. E4 B8 is a good beginning cut short, so it gives one "?", while in E0
// 80 80 the first 80 may not follow E0, so the three bytes give three.
const ill_formed_case ILL_FORMED[] = {
    {"overlong 2-byte NUL", "C0 80", 2, "61 3F 3F A4 A4 7A"},
    {"overlong 2-byte", "C1 BF", 2, "61 3F 3F A4 A4 7A"},
    {"overlong 3-byte", "E0 80 80", 3, "61 3F 3F 3F A4 A4 7A"},
    {"overlong 3-byte max", "E0 9F BF", 3, "61 3F 3F 3F A4 A4 7A"},
    {"overlong 4-byte", "F0 80 80 80", 4, "61 3F 3F 3F 3F A4 A4 7A"},
    {"overlong 4-byte max", "F0 8F BF BF", 4, "61 3F 3F 3F 3F A4 A4 7A"},
    {"overlong slash", "C0 AF", 2, "61 3F 3F A4 A4 7A"},
    {"overlong 3-byte slash", "E0 80 AF", 3, "61 3F 3F 3F A4 A4 7A"},
    {"surrogate high", "ED A0 80", 3, "61 3F 3F 3F A4 A4 7A"},
    {"surrogate low", "ED BF BF", 3, "61 3F 3F 3F A4 A4 7A"},
    {"surrogate pair", "ED A0 BD ED B8 80", 6, "61 3F 3F 3F 3F 3F 3F A4 A4 7A"},
    {"above U+10FFFF", "F4 90 80 80", 4, "61 3F 3F 3F 3F A4 A4 7A"},
    {"F5 lead", "F5 80 80 80", 4, "61 3F 3F 3F 3F A4 A4 7A"},
    {"F7 lead", "F7 BF BF BF", 4, "61 3F 3F 3F 3F A4 A4 7A"},
    {"five-byte form", "F8 88 80 80 80", 5, "61 3F 3F 3F 3F 3F A4 A4 7A"},
    {"six-byte form", "FC 84 80 80 80 80", 6, "61 3F 3F 3F 3F 3F 3F A4 A4 7A"},
    {"lone continuation", "80", 1, "61 3F A4 A4 7A"},
    {"lone continuation BF", "BF", 1, "61 3F A4 A4 7A"},
    {"continuations", "80 BF 80", 3, "61 3F 3F 3F A4 A4 7A"},
    {"C0 alone", "C0", 1, "61 3F A4 A4 7A"},
    {"C1 alone", "C1", 1, "61 3F A4 A4 7A"},
    {"C0 before ASCII", "C0 41", 1, "61 3F 41 A4 A4 7A"},
    {"C1 before lead", "C1 E4 B8 AD", 1, "61 3F A4 A4 A4 A4 7A"},
    {"F5", "F5", 1, "61 3F A4 A4 7A"},
    {"F8", "F8", 1, "61 3F A4 A4 7A"},
    {"FE", "FE", 1, "61 3F A4 A4 7A"},
    {"FF", "FF", 1, "61 3F A4 A4 7A"},
    {"FE FF", "FE FF", 2, "61 3F 3F A4 A4 7A"},
    {"2-byte cut at 1", "C3", 1, "61 3F A4 A4 7A"},
    {"3-byte cut at 1", "E4", 1, "61 3F A4 A4 7A"},
    {"3-byte cut at 2", "E4 B8", 1, "61 3F A4 A4 7A"},
    {"4-byte cut at 1", "F0", 1, "61 3F A4 A4 7A"},
    {"4-byte cut at 2", "F0 9F", 1, "61 3F A4 A4 7A"},
    {"4-byte cut at 3", "F0 9F 98", 1, "61 3F A4 A4 7A"},
    {"E0 cut at 2", "E0 A0", 1, "61 3F A4 A4 7A"},
    {"F4 cut at 3", "F4 8F BF", 1, "61 3F A4 A4 7A"},
    {"3-byte cut before ASCII", "E4 B8 41", 1, "61 3F 41 A4 A4 7A"},
    {"4-byte cut before lead", "F0 9F 98 E4 B8 AD", 1, "61 3F A4 A4 A4 A4 7A"},
    {"character then continuation", "E4 B8 B8 B8", 1, "61 A4 59 3F A4 A4 7A"},
    {"valid between bad", "80 E4 B8 AD 80", 2, "61 3F A4 A4 3F A4 A4 7A"},
    {"beyond BMP between bad", "FF F0 9F 98 80 FF", 2, "61 3F 3F A4 A4 7A"},
    {"euro between cuts", "E2 82 E2 82 AC E2", 2, "61 3F 3F A4 A4 7A"},
};

TEST_P(Utf8Codec, EachMaximalSubpartIsOneIllegalUnit) {
    for (const ill_formed_case &c : ILL_FORMED) {
        // The 中 after the bad bytes matters: a cut sequence meets a new lead byte instead of the
        // end of the input, so it is illegal rather than incomplete, and the test also sees that
        // the decoder picks up again at the right byte.
        const bytes in = bytes("a").append(from_hex(c.bytes)).append("\xE4\xB8\xADz");
        const bytes want = from_hex(c.big5);
        test::state st = utf8_to_big5(CONV_ILLEGAL_SUBST | CONV_NON_ID_DISCARD);
        const test::outcome o = st.call(in);
        EXPECT_EQ(o.output, want) << c.name;
        EXPECT_EQ(std::count(o.output.begin(), o.output.end(), '?'), c.replacements) << c.name;
        EXPECT_EQ(o.consumed, in.size()) << c.name;

        // Discarded, only the valid characters are left; without a policy
        // the call stops at the first illegal unit.
        bytes kept = want;
        // Dropping each '?' from the expected bytes gives the discard result because no case has a
        // real question mark in its input.
        kept.erase(std::remove(kept.begin(), kept.end(), '?'), kept.end());
        test::state discard = utf8_to_big5(CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD);
        EXPECT_EQ(discard.call(in).output, kept) << c.name;
        test::state strict = utf8_to_big5(CONV_NON_ID_DISCARD);
        const test::outcome s = strict.call(in);
        EXPECT_EQ(s.result, test::FAILED) << c.name;
        EXPECT_EQ(s.error, EILSEQ) << c.name;
        // Output written before the stop is kept. For "character then continuation" that is 61 A4
        // 59, the valid character ahead of the stray B8.
        EXPECT_EQ(s.output, want.substr(0, want.find('?'))) << c.name;
    }
}

// Escapes count bytes where substitution counts units: F0 9F 98 before a lead byte gives one "?"
// under CONV_ILLEGAL_SUBST but three IL-- escapes here. Some literals are split because a
// following "b" or "A" would be read as part of the \x escape.
TEST_P(Utf8Codec, IllegalUnitsAreEscapedPerByte) {
    const struct {
        bytes in;
        bytes out;
    } cases[] = {
        {"a\xED\xA0\x80"
         "b",
         "aIL--EDIL--A0IL--80b"},
        {"\xE4\xB8"
         "A",
         "IL--E4IL--B8A"},
        {"\xF0\x9F\x98\xE4\xB8\xAD", "IL--F0IL--9FIL--98\xA4\xA4"},
        {"\xC0\xAF", "IL--C0IL--AF"},
    };
    for (const auto &c : cases) {
        test::state st = utf8_to_big5(CONV_ILLEGAL_REPLACE_HEX);
        EXPECT_EQ(st.call(c.in).output, c.out);
    }
}

TEST_P(Utf8Codec, SequenceCutAtTheEndWaitsForTheNextCall) {
    // The values take two, three, three, four and four bytes, so cuts after one, two and three
    // bytes all occur.
    for (uint32_t value : {0xE9u, 0x4E2Du, 0x20ACu, 0x1F600u, 0x10FFFFu}) {
        const bytes whole = utf8(value);
        for (size_t cut = 1; cut < whole.size(); ++cut) {
            test::state st = utf8_to_big5(CONV_NON_ID_REPLACE_HEX);
            const test::outcome first = st.call(bytes("a").append(whole, 0, cut));
            EXPECT_EQ(first.result, test::FAILED);
            EXPECT_EQ(first.error, EINVAL);
            // Just the "a" is consumed. The cut bytes stay with the caller, which is why the next
            // call passes the whole sequence again and not its remainder.
            EXPECT_EQ(first.consumed, 1u);
            EXPECT_EQ(first.output, "a");
            const test::outcome rest = st.call(whole + "z");
            // 中 is the one value of the five that BIG5 has; the others count as one non-identical
            // character each, however many bytes they take.
            EXPECT_EQ(rest.result, value == 0x4E2D ? 0u : 1u);
            EXPECT_EQ(rest.consumed, whole.size() + 1);
            bytes want;
            // Builds the expected escape from the UTF-8 bytes: U+00E9 is C3 A9, which becomes
            // NI--C3NI--A9.
            for (unsigned char b : whole) {
                const char hex[] = "0123456789ABCDEF";
                want += std::string("NI--") + hex[b >> 4] + hex[b & 15];
            }
            EXPECT_EQ(rest.output, (value == 0x4E2D ? bytes("\xA4\xA4") : want) + "z");
        }
    }
    // In a one-shot conversion the cut sequence is illegal input.
    test::state st = utf8_to_big5(CONV_ILLEGAL_SUBST, true);
    // The same kind of cut that gave EINVAL above now gives a single "?" for its two bytes, and
    // all three input bytes are consumed.
    const test::outcome o = st.call("a\xE4\xB8");
    EXPECT_EQ(o.output, "a?");
    EXPECT_EQ(o.consumed, 3u);
}

TEST_P(Utf8Codec, ByteOrderMarkIsConsumedWithoutOutputWhereverItStands) {
    const bytes bom = "\xEF\xBB\xBF";
    test::state st = utf8_to_big5(0);
    const test::outcome o = st.call(bom + "a" + bom + "\xE4\xB8\xAD" + bom);
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.output, "a\xA4\xA4");
    // Three marks of three bytes, one byte for "a" and three for 中 make 13. The marks count as
    // consumed though they add neither output nor a non-identical character.
    EXPECT_EQ(o.consumed, 3 * bom.size() + 4);
}

TEST_P(Utf8Codec, CharactersBig5LacksAreNonIdentical) {
    const struct {
        uint32_t value;
        bytes escapes;
    } cases[] = {
        {0x20AC, "NI--E2NI--82NI--AC"},         {0xE9, "NI--C3NI--A9"},
        {0x1F600, "NI--F0NI--9FNI--98NI--80"},  {0x10000, "NI--F0NI--90NI--80NI--80"},
        {0x10FFFF, "NI--F4NI--8FNI--BFNI--BF"},
    };
    for (const auto &c : cases) {
        const bytes in = "x" + utf8(c.value) + "y";
        for (int flags : {0, CONV_NON_ID_DISCARD, CONV_NON_ID_REPLACE_HEX}) {
            test::state st = utf8_to_big5(flags);
            const test::outcome o = st.call(in);
            // The count is one under all three flag words, even when the character is discarded
            // and leaves nothing in the output.
            EXPECT_EQ(o.result, 1u) << std::hex << c.value;
            const bytes middle = flags == 0                     ? bytes("?")
                                 : flags == CONV_NON_ID_DISCARD ? bytes()
                                                                : c.escapes;
            EXPECT_EQ(o.output, "x" + middle + "y") << std::hex << c.value;
        }
    }
}

TEST_P(Utf8Codec, EveryCharacterOfTheTableConverts) {
    bytes in;
    bytes want;
    for (const map_row &row : unicode_big5_tab) {
        in += utf8(row.key);
        want += static_cast<char>(row.value >> 8);
        want += static_cast<char>(row.value & 0xFF);
    }
    test::state st = utf8_to_big5(0);
    // The room is exactly the expected size, so a path that asks for spare space before the last
    // character fails here.
    const test::outcome o = st.call(in, want.size());
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.output, want);
}

TEST_P(Utf8Codec, Big5IsWrittenAsShortestUtf8) {
    test::state st(direction::big5_to_utf8, GetParam(), 0);
    // 一 U+4E00, · U+00B7, ASCII, NUL as a character.
    const test::outcome o = st.call(bytes("\xA4\x40\xA1\x50z\0", 6));
    EXPECT_EQ(o.result, 0u);
    // Three bytes, two, one and one make seven. The explicit length keeps the final NUL, at which
    // a plain literal would end.
    EXPECT_EQ(o.output, bytes("\xE4\xB8\x80\xC2\xB7z\0", 7));
}

TEST_P(Utf8Codec, Big5IllegalUnitNeverTakesAnAsciiByte) {
    test::state st(direction::big5_to_utf8, GetParam(), CONV_ILLEGAL_REPLACE_HEX);
    // A newline cannot be a trail byte, so the first A4 is escaped alone and the newline comes
    // through; the same holds for "<" after the FF.
    EXPECT_EQ(st.call("\xA4\n\xA4\xFF<\x80").output, "IL--A4\nIL--A4IL--FF<IL--80");
}

TEST_P(Utf8Codec, RestoredEscapesAreWrittenAsRawBytes) {
    test::state st(direction::big5_to_utf8, GetParam(),
                   CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX);
    // Lowercase hex digits are accepted, as in NI--ac, whereas IL--8G stays ordinary text because
    // G is no hex digit.
    const test::outcome o = st.call("NI--E2NI--82NI--acIL--FFIL--8G\xA4\xA4");
    EXPECT_EQ(o.output, "\xE2\x82\xAC\xFFIL--8G\xE4\xB8\xAD");
    // The escapes' bytes are not checked as UTF-8: a stray byte comes back as it went.
    test::state cut(direction::big5_to_utf8, GetParam(), CONV_ILLEGAL_RESTORE_HEX);
    EXPECT_EQ(cut.call("IL--E4a").output, "\xE4"
                                          "a");
}

TEST_P(Utf8Codec, Big5OutputRoomIsAllOrNothing) {
    test::state st(direction::big5_to_utf8, GetParam(), 0);
    // After "a" two bytes of room are left and 一 needs three. Nothing of it is written and its
    // pair stays unconsumed, so the caller can offer it again with more room.
    const test::outcome o = st.call("a\xA4\x40", 3);
    EXPECT_EQ(o.result, test::FAILED);
    EXPECT_EQ(o.error, E2BIG);
    EXPECT_EQ(o.output, "a");
    EXPECT_EQ(o.consumed, 1u);
    EXPECT_FALSE(o.wrote_past_room);
}

TEST(Utf8Descriptor, ValueConversions) {
    uint32_t inc = 0;
    uint32_t ucs4[8];
    uint32_t len = 0;
    // Both ends of the surrogate range, the first value past U+10FFFF and the largest 32-bit
    // value.
    for (uint32_t bad : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(utf8_desc.ucs4_to_inc(&inc, &bad, 4), 0) << std::hex << bad;
        // Zero or a negative result both count as refusal here, while ucs4_to_inc has to return
        // exactly 0.
        EXPECT_LE(utf8_desc.inc_to_ucs4(ucs4, &len, bad), 0) << std::hex << bad;
    }
    // U+FEFF passes through like other values here, although a conversion drops it as the
    // byte-order mark.
    for (uint32_t good : {0x0u, 0x7Fu, 0xFEFFu, 0xFFFDu, 0x10FFFFu}) {
        EXPECT_EQ(utf8_desc.ucs4_to_inc(&inc, &good, 4), 4);
        EXPECT_EQ(inc, good);
        EXPECT_EQ(utf8_desc.inc_to_ucs4(ucs4, &len, good), 4);
        EXPECT_EQ(ucs4[0], good);
    }
    EXPECT_EQ(utf8_desc.hex_to_int('f'), 15);
    EXPECT_EQ(utf8_desc.hex_to_int(0xFF10), -1); // FULLWIDTH DIGIT ZERO
    conv_state st{};
    unsigned char out[4];
    // One byte too few for a four-byte character: the return value is 0 and the reason is left in
    // st.status.
    EXPECT_EQ(utf8_desc.output_char(&st, 0x10FFFF, out, 3), 0);
    EXPECT_EQ(st.status, E2BIG);
    // Cleared so that the E2BIG of the failed attempt is not carried into the next one, which has
    // exactly enough room.
    st.status = 0;
    EXPECT_EQ(utf8_desc.output_char(&st, 0x10FFFF, out, 4), 4);
    EXPECT_EQ(bytes(reinterpret_cast<char *>(out), 4), "\xF4\x8F\xBF\xBF");
}

} // namespace
