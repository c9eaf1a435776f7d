// The C++ converter: whole buffers, pieces of any size, streams, errors with
// their offsets, flags, and ownership of the handle.
#include <cerrno>
#include <sstream>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "icv/converter.hpp"
#include "sample_text.h"

namespace {

// Drives icv::converter through two conversions: the loopback module, whose special bytes bring
// about the different outcomes of a call, and the real UCS-2BE to BIG5 module. Output text,
// offset() and non_identical() are compared with values worked out by hand or with one call over
// the same input. The order of calls matters: reset() begins a stream, feed() appends what can be
// converted so far, and finish() settles what was held back, while convert() starts a stream of
// its own. The static assertions hold the handle to a single owner that can be moved but not
// copied.
static_assert(!std::is_copy_constructible_v<icv::converter>);
static_assert(!std::is_copy_assignable_v<icv::converter>);
static_assert(std::is_nothrow_move_constructible_v<icv::converter>);
static_assert(std::is_nothrow_move_assignable_v<icv::converter>);

icv::converter loopback(int flags = 0) {
    return icv::converter("TEST", "TEST", flags, FW_FIXTURE_DIR);
}
icv::converter big5(int flags = 0) {
    return icv::converter("BIG5", "UCS-2BE", flags, FW_MODULE_DIR);
}

// Resets first so that one converter can serve several piece sizes, and ends with finish() to
// settle what the last feed held back. substr() shortens the last piece: 7 bytes in pieces of 3 go
// in as 3, 3 and 1. A piece of 0 would never advance the loop.
std::string in_pieces(icv::converter &conv, const std::string &in, std::size_t piece) {
    conv.reset();
    std::string out;
    for (std::size_t at = 0; at < in.size(); at += piece) {
        conv.feed(std::string_view(in).substr(at, piece), out);
    }
    conv.finish(out);
    return out;
}

// Names as iconv_open takes them, also through the C++ interface.
TEST(Converter, TakesAliasesAnyCaseAndSuffixes) {
    icv::converter lower("big-5", "ucs-2be", 0, FW_MODULE_DIR);
    EXPECT_EQ(lower.convert(std::string("\x00\x41\x4E\x2D\x00\xE9", 6)), "A\xA4\xA4?");
    icv::converter translit("BIG5//TRANSLIT", "UCS-2BE", 0, FW_MODULE_DIR);
    EXPECT_TRUE(translit.translit());
    icv::converter ignore("BIG5//IGNORE", "UCS-2BE", 0, FW_MODULE_DIR);
    // The lone surrogate DC00 is illegal and 00E9 has no counterpart; //IGNORE drops both, leaving
    // 0041 and 0042.
    EXPECT_EQ(ignore.convert(std::string("\x00\x41\xDC\x00\x00\xE9\x00\x42", 8)), "AB");
    EXPECT_THROW(icv::converter("BIG5//NOSUCH", "UCS-2BE", 0, FW_MODULE_DIR), std::system_error);
}

TEST(Converter, PiecesOfAnySizeGiveTheWholeBuffersOutput) {
    // Two-byte characters (FE xx) cut by piece boundaries are held back.
    std::string in;
    // Each round adds 8 bytes with a single 0x80 among them, so the input is 400 bytes long and
    // the count is 50.
    for (int i = 0; i < 50; ++i) {
        in += "ab\xFE\x01"
              "c\x80\xFE\x02";
    }
    icv::converter conv = loopback();
    const std::string whole = conv.convert(in);
    EXPECT_EQ(conv.non_identical(), 50u);
    for (std::size_t piece : {1, 2, 3, 5, 7, 64}) {
        EXPECT_EQ(in_pieces(conv, in, piece), whole) << "piece " << piece;
        EXPECT_EQ(conv.offset(), in.size());
    }
}

TEST(Converter, EscapesCutInsideACodeUnitAreStillRestored) {
    // Pieces of odd sizes cut UCS-2 code units inside IL--XX and NI--XX.
    const int flags = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX | CONV_NON_ID_REPLACE_HEX;
    const std::string in = fwtest::make_ucs2be_text(
        20000, fwtest::WITH_ESCAPES | fwtest::WITH_NON_IDENTICAL | fwtest::WITH_BOMS);
    const auto reference = fwtest::convert_in_one_call(in, flags);
    ASSERT_EQ(reference.error, 0);
    icv::converter conv = big5(flags);
    // Odd sizes make the cuts alternate: pieces of 3 end at bytes 3, 6 and 9, that is inside a
    // code unit, between two, and inside again.
    for (std::size_t piece : {1, 3, 5, 4097}) {
        EXPECT_EQ(in_pieces(conv, in, piece), reference.out) << "piece " << piece;
    }
}

TEST(Converter, CountsNonIdenticalCharactersOverManyCalls) {
    std::string in;
    for (int i = 0; i < 40000; ++i) {
        in += std::string("\x00\xE9\x4E\x2D", 4); // é, then 中
    }
    icv::converter conv = big5();
    const std::string out = conv.convert(in);
    EXPECT_EQ(conv.non_identical(), 40000u);
    // Each pair gives one byte for the "?" and two for the BIG5 character.
    EXPECT_EQ(out.size(), 40000u * 3);
    EXPECT_EQ(out.substr(0, 3), "?\xA4\xA4");
}

TEST(Converter, IllegalInputStopsWithItsOffsetAfterTheTextBeforeIt) {
    icv::converter conv = loopback();
    std::string out;
    conv.feed("ab", out);
    try {
        // The literal is split because a d directly after \xFF would be read as a further hex
        // digit.
        conv.feed("c\xFF"
                  "d",
                  out);
        FAIL() << "no error";
    } catch (const icv::conversion_error &e) {
        EXPECT_EQ(e.error(), EILSEQ);
        // Offsets count from the start of the stream, not of the piece: 2 bytes from the first
        // feed plus the c make 3.
        EXPECT_EQ(e.offset(), 3u);
        EXPECT_STREQ(e.what(), "illegal input sequence at byte offset 3");
    }
    EXPECT_EQ(out, "abc");

    // The real module: an unpaired surrogate after two characters.
    icv::converter real = big5();
    try {
        real.convert(std::string("\x00\x41\x4E\x2D\xD8\x00\x00\x42", 8));
        FAIL() << "no error";
    } catch (const icv::conversion_error &e) {
        EXPECT_EQ(e.error(), EILSEQ);
        // 0041 and 4E2D take bytes 0 to 3; D800 at byte 4 is followed by 0042, which is no low
        // surrogate.
        EXPECT_EQ(e.offset(), 4u);
    }
}

TEST(Converter, InputEndingInsideACharacterIsIncomplete) {
    // Both inputs end one byte short: 0xFE lacks its trail byte and the last 00 is half a code
    // unit. The offset is where the cut character begins, 2 in both cases.
    struct {
        icv::converter conv;
        std::string in;
        std::uint64_t offset;
        std::string before;
    } cases[] = {
        {loopback(), "ab\xFE", 2, "ab"},
        {big5(), std::string("\x00\x41\x00", 3), 2, "A"},
    };
    for (auto &c : cases) {
        try {
            c.conv.convert(c.in);
            FAIL() << "no error";
        } catch (const icv::conversion_error &e) {
            EXPECT_EQ(e.error(), EINVAL);
            EXPECT_EQ(e.offset(), c.offset);
            EXPECT_NE(std::string(e.what()).find("incomplete character at end of input"),
                      std::string::npos);
        }
        // The converter is usable again for a new input.
        EXPECT_EQ(c.conv.convert(c.in.substr(0, c.offset)), c.before);
    }
}

TEST(Converter, AnUnavailablePairThrowsEinvalWithTheReason) {
    try {
        icv::converter conv("NOSUCH", "UCS-2BE", 0, FW_MODULE_DIR);
        FAIL() << "opened";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), EINVAL);
        // The file name puts the source encoding first, the reverse of the constructor's
        // arguments.
        EXPECT_NE(std::string(e.what()).find("UCS-2BE%NOSUCH.so"), std::string::npos) << e.what();
    }
}

TEST(Converter, FlagsAreReadAndChangedOnTheHandle) {
    icv::converter conv = big5(CONV_NON_ID_TRANSLIT);
    EXPECT_EQ(conv.flags(), CONV_NON_ID_TRANSLIT);
    EXPECT_TRUE(conv.translit());
    EXPECT_FALSE(conv.discard());
    EXPECT_FALSE(conv.trivial());
    conv.set_discard(true);
    EXPECT_EQ(conv.flags(), CONV_NON_ID_TRANSLIT | CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD);
    EXPECT_EQ(conv.convert(std::string("\x00\xE9\xD8\x00\x00\x41", 6)), "A");
    conv.set_translit(false);
    conv.set_flags(CONV_NON_ID_REPLACE_HEX);
    // Each source byte gets its own escape, so the one character 00E9 yields two.
    EXPECT_EQ(conv.convert(std::string("\x00\xE9", 2)), "NI--00NI--E9");
}

TEST(Converter, ResetDropsAPendingEscape) {
    // These could be the start of an IL--XX escape, so the converter holds them back and the
    // output stays empty until more input decides.
    const std::string pending("\0I\0L\0-", 6);
    const std::string xyz("\0x\0y\0z", 6);
    icv::converter conv = big5(CONV_ILLEGAL_RESTORE_HEX);
    std::string out;
    conv.feed(pending, out);
    EXPECT_EQ(out, "");
    conv.reset();
    conv.feed(xyz, out);
    conv.finish(out);
    EXPECT_EQ(out, "xyz");
    // convert() starts a new stream the same way.
    out.clear();
    conv.feed(pending, out);
    EXPECT_EQ(conv.convert(xyz), "xyz");
    // The 6 bytes fed before convert() are no longer counted, otherwise this would be 12.
    EXPECT_EQ(conv.offset(), 6u);
}

TEST(Converter, MovesItsHandle) {
    icv::converter a = loopback();
    icv::converter b(std::move(a));
    EXPECT_EQ(b.convert("abc"), "abc");
    icv::converter c = big5();
    c = std::move(b);
    // c held a BIG5 handle before the assignment. A single 0x80 gives "?" only through loopback;
    // as UCS-2BE it would be half a code unit.
    EXPECT_EQ(c.convert("\x80"), "?");
    EXPECT_EQ(c.non_identical(), 1u);
}

TEST(Converter, ConvertsStreams) {
    std::string sample = fwtest::make_ucs2be_text(50000, fwtest::WITH_NON_IDENTICAL);
    std::istringstream in(sample);
    std::ostringstream out;
    icv::converter conv = big5();
    conv.convert(in, out, 7);
    EXPECT_EQ(out.str(), fwtest::convert_in_one_call(sample, 0).out);
}

} // namespace
