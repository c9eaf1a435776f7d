// Conversion through the module's entry points: every code unit, streams cut
// anywhere, and the loop's edge cases.
#include "BIG5.h"
#include "support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using test::bytes;
using test::FAILED;
using test::handle;
using test::hex_bytes;
using test::iconv_once;
using test::ucs2;

// The five ways a single code unit can end. kind_of picks one and expected_unit turns it into the
// bytes, count and errno that a call must give.
enum class unit_kind { ascii, table, replaced, illegal, bom };

// The order of the tests matters: U+FEFF and the illegal units are settled before the table is
// asked, so a table row for one of them would not be classed as table. The last range takes in
// both 0xFFFE and 0xFFFF.
unit_kind kind_of(uint32_t u, const std::map<uint32_t, uint32_t> &table) {
    if (u < 0x80) {
        return unit_kind::ascii;
    }
    if (u == 0xFEFF) {
        return unit_kind::bom;
    }
    if ((u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE) {
        return unit_kind::illegal;
    }
    return table.count(u) ? unit_kind::table : unit_kind::replaced;
}

// Rows with the same key collapse into one entry, so the map's size equals the row count only if
// the keys are distinct.
std::map<uint32_t, uint32_t> table_map() {
    std::map<uint32_t, uint32_t> m;
    for (const map_row &r : unicode_big5_tab) {
        m[r.key] = r.value;
    }
    return m;
}

// The expected single-call outcome of one code unit.
test::outcome expected_unit(uint32_t u, const std::map<uint32_t, uint32_t> &table) {
    test::outcome o;
    o.consumed = 2;
    switch (kind_of(u, table)) {
    case unit_kind::ascii:
        o.output = bytes(1, static_cast<char>(u));
        break;
    case unit_kind::table:
        // The table value is written high byte first: U+4E00 maps to 0xA440 and gives the bytes A4
        // 40.
        o.output =
            hex_bytes({static_cast<int>(table.at(u) >> 8), static_cast<int>(table.at(u) & 0xFF)});
        break;
    case unit_kind::replaced:
        o.output = "?";
        o.result = 1;
        break;
    case unit_kind::illegal:
        o.result = FAILED;
        o.error = EILSEQ;
        o.consumed = 0;
        break;
    // Consumed with nothing written: only the two consumed bytes set above distinguish it from an
    // untouched outcome.
    case unit_kind::bom:
        break;
    }
    return o;
}

TEST(Conversion, EveryCodeUnitOnItsOwn) {
    const auto table = table_map();
    // Fails on a duplicate key, which would otherwise hide one row behind another.
    ASSERT_EQ(table.size(), static_cast<size_t>(UNICODE_BIG5_TAB_ROWS));
    size_t written_from_table = 0;
    // One handle serves all 65536 calls, so a unit that fails or is replaced must not affect the
    // outcome of the next.
    handle h;
    ASSERT_TRUE(h.ok());
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const test::outcome want = expected_unit(u, table);
        const test::outcome got = iconv_once(h.cd(), ucs2({u}), 8);
        ASSERT_EQ(got.result, want.result) << std::hex << u;
        ASSERT_EQ(got.error, want.error) << std::hex << u;
        ASSERT_EQ(got.consumed, want.consumed) << std::hex << u;
        ASSERT_EQ(got.output, want.output) << std::hex << u;
        // Adds one for each unit classed as table. The total below falls short if a row's key is
        // ASCII, U+FEFF, illegal or above 0xFFFF, since such a row is never exercised as a table
        // character.
        written_from_table += kind_of(u, table) == unit_kind::table;
    }
    EXPECT_EQ(written_from_table, static_cast<size_t>(UNICODE_BIG5_TAB_ROWS));
}

// A seeded random text of every kind of code unit.
bytes random_text(std::mt19937 &rng, size_t units, bool with_illegal) {
    const uint32_t samples[] = {0x41,   0x00,   0x7F,   0x4E00, 0x3000, 0xFF64, 0x00A2, 0xFA0C,
                                0x00E9, 0x20AC, 0x0080, 0xFEFF, 0xFFFD, 0xD800, 0xDFFF, 0xFFFE};
    // The bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, std::size(samples) - 1);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFF);
    bytes text;
    while (text.size() < units * 2) {
        // About one unit in four comes from the whole range and the rest from the samples, so that
        // the rare kinds turn up often even in short texts.
        uint32_t u = (rng() % 4 == 0) ? any(rng) : samples[pick(rng)];
        const bool illegal = (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE;
        // A rejected unit is drawn again rather than counted, so the text still reaches its full
        // length.
        if (illegal && !with_illegal) {
            continue;
        }
        text += ucs2({u});
    }
    return text;
}

struct piece_case {
    const char *name;
    int flags;
    bool with_illegal;
    size_t max_room; // 0: room enough, pieces of whole code units, counts compared
};

class Pieces : public ::testing::TestWithParam<piece_case> {};

TEST_P(Pieces, SameResultAsOneCall) {
    const piece_case &c = GetParam();
    // The fixed seed makes a failing round repeatable. Text and cuts draw from the same generator,
    // so an added draw changes all later rounds.
    std::mt19937 rng(20261220);
    for (int round = 0; round < 40; ++round) {
        const bytes text = random_text(rng, 1 + rng() % 300, c.with_illegal);
        handle whole(c.flags);
        // Eight output bytes per input byte is ample: the largest growth among these cases is a
        // surrogate in hex, 2 bytes to 12.
        test::outcome one = iconv_once(whole.cd(), text, text.size() * 8);
        // A call that stopped on illegal input is compared as it stands, without a flush.
        if (one.result != FAILED) {
            one.output += test::flush(whole.cd()).output;
        }
        handle split(c.flags);
        const test::stream_outcome s =
            test::convert_in_pieces(split.cd(), text, rng, 9, c.max_room, 2, c.max_room == 0);
        ASSERT_EQ(s.output, one.output) << c.name << " round " << round;
        ASSERT_EQ(s.consumed, one.consumed) << c.name;
        ASSERT_EQ(s.error, one.error) << c.name;
        ASSERT_TRUE(s.boundaries_ok) << c.name;
        // A failed call returns FAILED instead of a count, so there is nothing to compare the sum
        // with.
        if (c.max_room == 0 && one.result != FAILED) {
            ASSERT_EQ(s.count, one.result) << c.name;
        }
    }
}

// The hex case needs a room of at least 12, because one surrogate's replacement is written whole
// or not at all. Tests are named by index since the descriptions contain spaces and commas, which
// test names may not.
INSTANTIATE_TEST_SUITE_P(
    Conversion, Pieces,
    ::testing::Values(piece_case{"legal text, input splits", 0, false, 0},
                      piece_case{"stops at illegal input", 0, true, 0},
                      piece_case{"discard illegal", CONV_ILLEGAL_DISCARD, true, 0},
                      piece_case{"substitute, small output room", CONV_ILLEGAL_SUBST, true, 5},
                      piece_case{"hex replacement, small room", CONV_ILLEGAL_REPLACE_HEX, true, 13},
                      piece_case{"default, small room", 0, false, 3}),
    [](const auto &info) { return std::to_string(info.index); });

struct call_case {
    const char *name;
    int flags;
    bytes in;
    size_t room;
    size_t result;
    int error;
    size_t consumed;
    bytes output;
};

TEST(Conversion, SingleCalls) {
    const bytes A = ucs2({0x41});
    const bytes yi = ucs2({0x4E00});
    const bytes e_acute = ucs2({0x00E9});
    const bytes surrogate = ucs2({0xD800});
    // Sizes are in bytes. A full output stops the call before the next unit even if that unit
    // would write nothing: with room 1, "A" then U+FEFF consumes 2 and reports E2BIG. When several
    // illegal-input flags are set, discard wins over substitute, and substitute over hex.
    const call_case cases[] = {
        {"empty input", 0, "", 8, 0, 0, 0, ""},
        {"no output room", 0, A, 0, FAILED, E2BIG, 0, ""},
        {"BOM is consumed without output", 0, ucs2({0xFEFF, 0x41, 0xFEFF}), 8, 0, 0, 6, "A"},
        {"output full while input remains", 0, A + ucs2({0xFEFF}), 1, FAILED, E2BIG, 2, "A"},
        {"two-byte character, one byte of room", 0, yi, 1, FAILED, E2BIG, 0, ""},
        {"ASCII then no room for an ideograph", 0, A + yi, 2, FAILED, E2BIG, 2, "A"},
        {"NUL is a character", 0, ucs2({0x00, 0x42}), 8, 0, 0, 4, bytes("\0B", 2)},
        {"non-identical gets ? and is counted", 0, e_acute + A + e_acute, 8, 2, 0, 6, "?A?"},
        {"illegal input stops the call", 0, A + surrogate + A, 8, FAILED, EILSEQ, 2, "A"},
        {"U+FFFE is illegal", 0, ucs2({0xFFFE}), 8, FAILED, EILSEQ, 0, ""},
        {"odd tail", 0, A + hex_bytes({0x4E}), 8, FAILED, EINVAL, 2, "A"},
        {"discard illegal", CONV_ILLEGAL_DISCARD, surrogate + A, 8, 0, 0, 4, "A"},
        {"substitute illegal", CONV_ILLEGAL_SUBST, surrogate + A, 8, 0, 0, 4, "?A"},
        {"discard before substitute", CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_SUBST, surrogate, 8, 0, 0,
         2, ""},
        {"substitute before hex", CONV_ILLEGAL_SUBST | CONV_ILLEGAL_REPLACE_HEX, surrogate, 8, 0, 0,
         2, "?"},
        {"hex replacement of a surrogate", CONV_ILLEGAL_REPLACE_HEX, surrogate, 16, 0, 0, 2,
         "IL--D8IL--00"},
        {"hex replacement needs room for all", CONV_ILLEGAL_REPLACE_HEX, surrogate, 11, FAILED,
         E2BIG, 0, ""},
        {"odd tail stays incomplete under a policy", CONV_ILLEGAL_SUBST, hex_bytes({0x4E}), 8,
         FAILED, EINVAL, 0, ""},
        {"meaningless flag bits", 0x10, e_acute, 8, 1, 0, 2, "?"},
    };
    for (const call_case &c : cases) {
        // A fresh handle keeps one case's flags and state out of the next.
        handle h(c.flags);
        const test::outcome o = iconv_once(h.cd(), c.in, c.room);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.consumed, c.consumed) << c.name;
        EXPECT_EQ(o.output, c.output) << c.name;
        // The state's status must agree with errno, zero on success included.
        EXPECT_EQ(h.st()->status, c.error) << c.name;
    }
}

TEST(Conversion, SuccessLeavesErrnoZero) {
    handle h;
    // A stale error is planted so that the final check proves the call itself clears errno.
    errno = EINVAL;
    char in[] = {0, 'A'};
    char out[4];
    char *inp = in;
    char *outp = out;
    size_t inleft = 2;
    size_t outleft = 4;
    EXPECT_EQ(_icv_iconv(h.cd(), &inp, &inleft, &outp, &outleft), 0u);
    EXPECT_EQ(errno, 0);
}

TEST(Conversion, CountIsPerCall) {
    handle h;
    // Two replacements, then one: a total carried across calls would make the second result 3.
    EXPECT_EQ(iconv_once(h.cd(), ucs2({0xE9, 0xE9})).result, 2u);
    EXPECT_EQ(iconv_once(h.cd(), ucs2({0xE9})).result, 1u);
    // A retry after E2BIG counts the character once, in the call that writes it.
    EXPECT_EQ(iconv_once(h.cd(), ucs2({0xE9}), 0).result, FAILED);
    EXPECT_EQ(iconv_once(h.cd(), ucs2({0xE9}), 1).result, 1u);
}

// A target that cannot convert its own replacement text.
int no_question_mark(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    // Returning 0 reports the character as not convertible; everything else goes to the real BIG5
    // function.
    return *ucs4 == '?' ? 0 : big5_desc.ucs4_to_inc(inc, ucs4, ucs4_len);
}

TEST(ConversionDeathTest, SubstitutionRequiresReplacementTheTargetCanWrite) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Changing a copy leaves the shared descriptor intact for the other tests.
    encoding_desc target = big5_desc;
    target.ucs4_to_inc = no_question_mark;
    conv_state st{};
    st.from_enc = &ucs2be_desc;
    st.to_enc = &target;
    ASSERT_EQ(_generic_iconv_open(&st), 1);
    st.flags = CONV_ILLEGAL_SUBST;
    // The surrogate forces the substitution that needs "?". The call dies in a child process, so
    // the parent still has an open state to close.
    EXPECT_DEATH(iconv_once(&st, ucs2({0xD800})), "len == ICV_VALUE_BYTES");
    _generic_iconv_close(&st);
}

} // namespace
