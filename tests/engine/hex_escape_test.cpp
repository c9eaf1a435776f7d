// Hex escapes: replacements of illegal and non-identical input, and escapes in
// the input restored to the bytes they stand for, however the input is split.
#include "engine_internal.h"
#include "icv/engine.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using test::bytes;
using test::FAILED;
using test::handle;
using test::iconv_once;
using test::ucs2;

// Each restoring flag covers one prefix: under NI_RESTORE alone, "IL--81" passes through as plain
// text. The cases that need both prefixes recognised in one stream use BOTH_RESTORE.
constexpr int IL_RESTORE = CONV_ILLEGAL_RESTORE_HEX;
constexpr int NI_RESTORE = CONV_NON_ID_RESTORE_HEX;
constexpr int BOTH_RESTORE = IL_RESTORE | NI_RESTORE;

// Converts the parts in consecutive calls on one handle, then flushes.
bytes convert_parts(std::initializer_list<bytes> parts, int flags) {
    handle h(flags);
    bytes out;
    for (const bytes &p : parts) {
        const test::outcome o = iconv_once(h.cd(), p);
        // A part that ends inside a possible escape still counts as fully consumed: its characters
        // wait in the handle, so a missing output byte here is no error until the flush below has
        // run.
        EXPECT_EQ(o.consumed, p.size());
        out += o.output;
    }
    // The flush brings out a candidate still pending after the last part; without it "aIL-" would
    // come back as "a".
    return out + test::flush(h.cd()).output;
}

// Each input byte, not each character, gets its own prefix and two upper-case digits, so one UCS-2
// character becomes twelve output bytes: U+20AC gives "NI--20" and "NI--AC". The result counts
// non-identical characters, hence 1 for a replaced U+20AC and 0 for illegal input.
TEST(HexEscape, Replacements) {
    struct {
        const char *name;
        int flags;
        bytes in;
        bytes out;
        size_t result;
    } cases[] = {
        {"illegal code unit", CONV_ILLEGAL_REPLACE_HEX, ucs2({0xD800}), "IL--D8IL--00", 0},
        {"U+FFFF", CONV_ILLEGAL_REPLACE_HEX, ucs2({0x41, 0xFFFF}), "AIL--FFIL--FF", 0},
        {"non-identical", CONV_NON_ID_REPLACE_HEX, ucs2({0xE9}), "NI--00NI--E9", 1},
        {"upper-case digits", CONV_NON_ID_REPLACE_HEX, ucs2({0x20AC}), "NI--20NI--AC", 1},
    };
    for (const auto &c : cases) {
        handle h(c.flags);
        const test::outcome o = iconv_once(h.cd(), c.in);
        EXPECT_EQ(o.output, c.out) << c.name;
        EXPECT_EQ(o.result, c.result) << c.name;
    }
}

TEST(HexEscape, ReplacementOfNoBytesStagesNothing) {
    handle h;
    uint32_t stage[GENERIC_STAGE_INCS];
    // Starting from -1 shows that the call itself sets the length to 0, even when it has no bytes
    // to write and gets a null source.
    int32_t len = -1;
    replace_with_hex_string(h.st(), stage, &len, nullptr, 0, hex_kind::illegal);
    EXPECT_EQ(len, 0);
    const unsigned char byte = 0x81;
    replace_with_hex_string(h.st(), stage, &len, &byte, 1, hex_kind::illegal);
    // The length is in bytes of the stage, not in characters: the six characters of "IL--81" at
    // four bytes each make 24.
    ASSERT_EQ(len, 24);
    EXPECT_EQ(std::vector<uint32_t>(stage, stage + 6),
              (std::vector<uint32_t>{'I', 'L', '-', '-', '8', '1'}));
}

TEST(HexEscape, Recognition) {
    struct {
        const char *name;
        int flags;
        std::initializer_list<bytes> parts;
        bytes out;
    } cases[] = {
        {"restored", IL_RESTORE, {ucs2("IL--81")}, "\x81"},
        {"two escapes", IL_RESTORE, {ucs2("IL--a4IL--40")}, "\xA4\x40"},
        {"other prefix only", NI_RESTORE, {ucs2("IL--81")}, "IL--81"},
        {"lower-case digits", NI_RESTORE, {ucs2("NI--e9")}, "\xE9"},
        {"not a digit", IL_RESTORE, {ucs2("IL--8G")}, "IL--8G"},
        {"prefix alone", NI_RESTORE, {ucs2("NI--")}, "NI--"},
        {"text around", BOTH_RESTORE, {ucs2("xIL--41yNI--42z")}, "xAyBz"},
        {"broken then whole", IL_RESTORE, {ucs2("IIL--41")}, "IA"},
        {"split at a character boundary", IL_RESTORE, {ucs2("IL"), ucs2("--41")}, "A"},
        {"split continuation fails", IL_RESTORE, {ucs2("IL"), ucs2("-X")}, "IL-X"},
        {"carried text before a new escape", IL_RESTORE, {ucs2("IL"), ucs2("IL--41")}, "ILA"},
        {"carried rest begins another escape", BOTH_RESTORE, {ucs2("NI"), ucs2("L--41")}, "NA"},
        {"pending at the end is flushed", IL_RESTORE, {ucs2("aIL-")}, "aIL-"},
        {"pending over three calls", IL_RESTORE, {ucs2("I"), ucs2("L-"), ucs2("-7e")}, "~"},
        {"BOM breaks a candidate",
         IL_RESTORE,
         {ucs2("IL") + ucs2({0xFEFF}) + ucs2("--41")},
         "IL--41"},
        {"ideograph breaks a candidate", IL_RESTORE, {ucs2("IL-") + ucs2({0x4E00})}, "IL-\xA4\x40"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(convert_parts(c.parts, c.flags), c.out) << c.name;
    }
}

TEST(HexEscape, FirstCallConsumesTheCandidateWithoutOutput) {
    handle h(IL_RESTORE);
    const test::outcome o = iconv_once(h.cd(), ucs2("IL"));
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.consumed, 4u);
    EXPECT_EQ(o.output, "");
    // hex_len counts held characters, not bytes: the four input bytes of "IL" leave 2.
    EXPECT_EQ(h.st()->hex_len, 2);
    EXPECT_EQ(iconv_once(h.cd(), ucs2("--41")).output, "A");
    EXPECT_EQ(h.st()->hex_restored, 1);
}

TEST(HexEscape, EscapeCutInsideACodeUnitIsNotRestored) {
    handle h(IL_RESTORE);
    // Three whole characters and then the first half of a fourth. The incomplete unit gives EINVAL
    // and stays unconsumed (6 of 7 bytes), and the candidate before it is written out in the same
    // call instead of being held.
    const bytes in = ucs2("IL-") + bytes(1, '\0');
    const test::outcome o = iconv_once(h.cd(), in);
    EXPECT_EQ(o.result, FAILED);
    EXPECT_EQ(o.error, EINVAL);
    EXPECT_EQ(o.consumed, 6u);
    EXPECT_EQ(o.output, "IL-");
}

TEST(HexEscape, CarriedTextThatDoesNotFit) {
    handle h(IL_RESTORE);
    ASSERT_EQ(iconv_once(h.cd(), ucs2("IL")).consumed, 4u);
    // "IL" must be written before "-X": with one byte of room only "I" is.
    test::outcome o = iconv_once(h.cd(), ucs2("-X"), 1);
    EXPECT_EQ(o.result, FAILED);
    EXPECT_EQ(o.error, E2BIG);
    EXPECT_EQ(o.consumed, 0u);
    EXPECT_EQ(o.output, "I");
    // The character written has left the pending text, so a retry continues with "L" and does not
    // repeat "I".
    EXPECT_EQ(h.st()->hex_len, 1);
    // The same input is passed again because the failed call consumed none of it.
    o = iconv_once(h.cd(), ucs2("-X"));
    EXPECT_EQ(o.output, "L-X");
}

TEST(HexEscape, EscapeAfterCarriedTextWithNoRoomLeft) {
    handle h(IL_RESTORE);
    ASSERT_EQ(iconv_once(h.cd(), ucs2("IL")).consumed, 4u);
    // "IL" fills the room; the escape after it waits for the next call.
    test::outcome o = iconv_once(h.cd(), ucs2("IL--41"), 2);
    EXPECT_EQ(o.error, E2BIG);
    EXPECT_EQ(o.consumed, 0u);
    EXPECT_EQ(o.output, "IL");
    o = iconv_once(h.cd(), ucs2("IL--41"));
    EXPECT_EQ(o.output, "A");
    EXPECT_EQ(o.consumed, 12u);
}

TEST(HexEscape, PendingCandidateWhenRestoringIsSwitchedOff) {
    handle h(IL_RESTORE);
    ASSERT_EQ(iconv_once(h.cd(), ucs2("IL-")).output, "");
    int flags = 0;
    ASSERT_EQ(_icv_iconvctl(h.cd(), REQ_SET_FLAGS, &flags), 0);
    // The pending characters come out before the text that follows them,
    // as far as they fit.
    EXPECT_EQ(iconv_once(h.cd(), ucs2("-41"), 2).output, "IL");
    EXPECT_EQ(iconv_once(h.cd(), ucs2("-41")).output, "--41");
    EXPECT_EQ(h.st()->hex_len, 0);
    EXPECT_EQ(test::flush(h.cd()).output, "");
}

// A pending candidate that fills the room exactly is followed by the room
// test, as every character is: the half code unit after it waits for the
// next call, restoring on or off, as it does when the text comes in one call.
TEST(HexEscape, PendingCandidateThenHalfACodeUnit) {
    for (int later_flags : {0, NI_RESTORE}) {
        handle h(NI_RESTORE);
        // One byte of room is enough for ten bytes of input, because a pending candidate writes
        // nothing.
        ASSERT_EQ(iconv_once(h.cd(), ucs2("NI--f"), 1).consumed, 10u);
        ASSERT_EQ(_icv_iconvctl(h.cd(), REQ_SET_FLAGS, &later_flags), 0);
        // The five pending characters fill the room of five, so E2BIG is reported before the half
        // unit is looked at; the next call has nothing pending and reports EINVAL for it.
        test::outcome o = iconv_once(h.cd(), bytes(1, '\0'), 5);
        EXPECT_EQ(o.result, FAILED) << later_flags;
        EXPECT_EQ(o.error, E2BIG) << later_flags;
        EXPECT_EQ(o.consumed, 0u) << later_flags;
        EXPECT_EQ(o.output, "NI--f") << later_flags;
        o = iconv_once(h.cd(), bytes(1, '\0'), 5);
        EXPECT_EQ(o.error, EINVAL) << later_flags;
        EXPECT_EQ(o.output, "") << later_flags;
    }
}

// Text that only looks like an escape comes out unchanged for every split
// point and every output room, retried after E2BIG.
TEST(HexEscape, LookalikesSurviveAnySplitAndRoom) {
    const std::pair<std::string, int> texts[] = {{"IL--8G", IL_RESTORE},   {"NI--", NI_RESTORE},
                                                 {"xIL-", IL_RESTORE},     {"IL-X", IL_RESTORE},
                                                 {"NIL--4", BOTH_RESTORE}, {"ILIL--", IL_RESTORE}};
    for (const auto &[text, flags] : texts) {
        const bytes in = ucs2(text);
        // Steps of two keep the cut between characters. At either end one part is empty and the
        // inner loop makes no call for it.
        for (size_t cut = 0; cut <= in.size(); cut += 2) {
            for (size_t room = 1; room <= 8; ++room) {
                handle h(flags);
                bytes out;
                for (const bytes &part : {in.substr(0, cut), in.substr(cut)}) {
                    // The room grows only while a call makes no progress
                    // at all.
                    size_t done = 0;
                    size_t call_room = room;
                    while (done < part.size()) {
                        const test::outcome o = iconv_once(h.cd(), part.substr(done), call_room);
                        ASSERT_TRUE(o.result != FAILED || o.error == E2BIG) << text;
                        done += o.consumed;
                        out += o.output;
                        // Any progress, consumed input or written output, sets the room back to
                        // its small size. Growing it after a call without progress keeps the loop
                        // from repeating the same failure forever.
                        call_room = o.consumed || !o.output.empty() ? room : call_room + 1;
                    }
                }
                for (size_t flush_room = room;; ++flush_room) {
                    const test::outcome f = test::flush(h.cd(), flush_room);
                    // Output is collected from failed flushes too, since a flush that runs out of
                    // room may already have written part of the pending text.
                    out += f.output;
                    if (f.result != FAILED) {
                        break;
                    }
                }
                ASSERT_EQ(out, text) << "cut " << cut << " room " << room;
            }
        }
    }
}

// Any byte string survives the round trip through escapes.
TEST(HexEscape, EveryByteRoundTrips) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 rng(7);
    for (const auto &[prefix, flags] : {std::pair{"IL--", IL_RESTORE}, {"NI--", NI_RESTORE}}) {
        for (int round = 0; round < 20; ++round) {
            bytes raw;
            // All 256 values go in once before the random ones, so coverage does not depend on the
            // generator; the shuffle then varies which bytes are neighbours.
            for (int b = 0; b < 256; ++b) {
                raw += static_cast<char>(b);
            }
            for (int i = 0; i < 200; ++i) {
                raw += static_cast<char>(rng());
            }
            std::shuffle(raw.begin(), raw.end(), rng);
            std::string text;
            for (unsigned char b : raw) {
                char digits[3];
                // Both digit cases are mixed within one text, as restoring accepts either. The
                // buffer holds two digits and the terminating NUL.
                snprintf(digits, sizeof digits, rng() % 2 ? "%02X" : "%02x", b);
                text += prefix;
                text += digits;
            }
            handle h(flags);
            const test::stream_outcome s =
                test::convert_in_pieces(h.cd(), ucs2(text), rng, 17, rng() % 2 ? 0 : 7, 2, true);
            EXPECT_EQ(s.error, 0);
            ASSERT_EQ(s.output, raw) << prefix << " round " << round;
        }
    }
}

// Texts made of fragments that look like escapes, or are, or almost are.
bytes fragment_text(std::mt19937 &rng) {
    // Whole escapes, pieces of them and characters that break them, so that joining at random
    // yields escapes across fragment borders, such as "IL--" followed by "4" and "e".
    static const std::vector<bytes> fragments = {
        ucs2("I"),    ucs2("L"),      ucs2("N"),    ucs2("-"),      ucs2("IL"),     ucs2("NI"),
        ucs2("IL--"), ucs2("NI--"),   ucs2("4"),    ucs2("e"),      ucs2("F"),      ucs2("0"),
        ucs2("G"),    ucs2({0x4E00}), ucs2({0xE9}), ucs2("IL--41"), ucs2("NI--c3"), ucs2({0xFEFF})};
    bytes text;
    // Zero fragments is possible, so empty text is covered as well.
    const size_t n = rng() % 40;
    for (size_t i = 0; i < n; ++i) {
        text += fragments[rng() % fragments.size()];
    }
    return text;
}

TEST(HexEscape, SplitNeverChangesTheResult) {
    std::mt19937 rng(11);
    // The last set also replaces while it restores: U+00E9 is written as "NI--00NI--E9", and those
    // output characters must not be taken for an escape of the input.
    for (int flags :
         {IL_RESTORE, NI_RESTORE, BOTH_RESTORE, BOTH_RESTORE | CONV_NON_ID_REPLACE_HEX}) {
        for (int round = 0; round < 400; ++round) {
            const bytes text = fragment_text(rng);
            // The expected value is the same text converted whole under the same flags. This test
            // checks that splitting makes no difference; whether the bytes themselves are right is
            // left to the table of fixed cases.
            const bytes whole = test::convert(text, flags);
            handle h(flags);
            const test::stream_outcome s = test::convert_in_pieces(
                h.cd(), text, rng, 7, rng() % 3 ? 0 : 1 + rng() % 6, 2, true);
            ASSERT_EQ(s.error, 0);
            ASSERT_EQ(s.output, whole) << "flags " << flags << " round " << round;
        }
    }
}

} // namespace
