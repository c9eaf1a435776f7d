// Composition: sequences of source characters read as one composed character,
// also when the input splits them across calls, and composed target values
// written as their sequences, all or nothing.
#include "engine/support.h"
#include "interface/engine_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using test::bytes;
using test::FAILED;
using test::hex_bytes;
using test::ucs2;

using rows = std::vector<compose_row>;

// Builds a table row whose stated length is the number of members given. The unused places of seq
// stay zero. The members are copied without a bounds check, so the list must fit the array; the
// lists here hold at most four.
compose_row row(std::initializer_list<uint32_t> seq, uint32_t composed) {
    compose_row r{};
    std::copy(seq.begin(), seq.end(), r.seq);
    r.seq_len = static_cast<uint32_t>(seq.size());
    r.composed = composed;
    return r;
}

// Lets a row claim a length that differs from the members stored, such as 5 with four members or 0
// with one, for the tests of lengths that must never match.
compose_row row_with_len(std::initializer_list<uint32_t> seq, uint32_t seq_len, uint32_t composed) {
    compose_row r = row(seq, composed);
    r.seq_len = seq_len;
    return r;
}

const bytes BOM = ucs2({0xFEFF});
// A lone surrogate, which the UCS-2BE reader reports as illegal input unless a flag discards or
// replaces it.
const bytes SURROGATE = ucs2({0xD800});
const bytes YI = hex_bytes({0xA4, 0x40}); // BIG5 of U+4E00

// A UCS-2BE to BIG5 state with a composition table.
class composer {
  public:
    // The state keeps a bare pointer to the rows, so the table is moved into the member first,
    // which works because table_ is declared before s_, and must stay unchanged while the state is
    // in use. The fields are filled in before open() is called. Mode 0 composes what is read; mode
    // 1 breaks composed target values up on output.
    composer(rows table, int mode, int flags, const encoding_desc *to = &big5_desc)
        : table_(std::move(table)), s_(&ucs2be_desc, to) {
        s_.st().compose_tab = table_.data();
        s_.st().compose_tab_len = static_cast<uint32_t>(table_.size());
        s_.st().compose_mode = mode;
        s_.st().flags = flags;
    }
    bool open() { return s_.open(); }
    void *cd() { return s_.cd(); }
    // For setting further fields, which the tests do before open().
    conv_state &st() { return s_.st(); }

  private:
    rows table_;
    test::engine_state s_;
};

// One call in a sequence on the same state.
enum class call_kind { convert, flush, reset };

// One call together with what it must give. The kind, the input and the room in bytes drive the
// call; the remaining members are the expected output, return value, errno and bytes consumed.
struct call {
    call_kind kind;
    bytes in;
    size_t room;
    bytes out;
    size_t result;
    int error;
    size_t consumed;
};

// A call that consumes all its input and succeeds.
call conv(const bytes &in, const bytes &out, size_t count = 0) {
    // count is the expected return value, the number of non-identical conversions: 1 when U+00E9
    // becomes "?". The room of 64 bytes is ample for the short texts used here.
    return {call_kind::convert, in, 64, out, count, 0, in.size()};
}

call conv(const char *in, const bytes &out) {
    return conv(ucs2(in), out);
}

// The expected output need not be empty, since text converted before the failure stays written.
// consumed is in bytes, so one UCS-2 character counts as 2.
call conv_fails(const bytes &in, size_t room, const bytes &out, int error, size_t consumed) {
    return {call_kind::convert, in, room, out, FAILED, error, consumed};
}

call flush(const bytes &out, size_t room = 64) {
    return {call_kind::flush, "", room, out, 0, 0, 0};
}

// A flush without enough room is expected to write nothing at all, not even the characters that
// would have fit.
call flush_fails(size_t room) {
    return {call_kind::flush, "", room, "", FAILED, E2BIG, 0};
}

// A reset without an output buffer.
call reset() {
    return {call_kind::reset, "", 0, "", 0, 0, 0};
}

// Carries out the call and returns what happened; comparing it with the expected members is left
// to expect_sequence.
test::outcome run(void *cd, const call &c) {
    switch (c.kind) {
    case call_kind::convert:
        return test::iconv_once(cd, c.in, c.room);
    case call_kind::flush:
        return test::flush(cd, c.room);
    case call_kind::reset:
        break;
    }
    test::outcome o;
    errno = 0;
    // With every pointer null there is nowhere to write a pending candidate, unlike in a flush,
    // which passes an output buffer.
    o.result = _generic_iconv(static_cast<conv_state *>(cd), nullptr, nullptr, nullptr, nullptr);
    o.error = o.result == FAILED ? errno : 0;
    return o;
}

// The calls run in order on a single state, so the expectation for each depends on what the
// earlier ones left pending.
struct sequence_case {
    const char *name;
    rows table;
    int flags;
    std::vector<call> calls;
};

// Runs one case on a fresh state. Mismatches do not stop the sequence, so one run shows every call
// that differs, while a failed open() leaves only this function and the next case still runs.
void expect_sequence(const sequence_case &c, int mode, const encoding_desc *to = &big5_desc) {
    composer k(c.table, mode, c.flags, to);
    ASSERT_TRUE(k.open()) << c.name;
    for (size_t i = 0; i < c.calls.size(); ++i) {
        const call &want = c.calls[i];
        const test::outcome got = run(k.cd(), want);
        EXPECT_EQ(got.result, want.result) << c.name << ", call " << i;
        EXPECT_EQ(got.error, want.error) << c.name << ", call " << i;
        EXPECT_EQ(got.consumed, want.consumed) << c.name << ", call " << i;
        EXPECT_EQ(got.output, want.out) << c.name << ", call " << i;
    }
}

// The names list the rows in table order, members first and result last. AB_X_A_Y and A_Y_AB_X
// hold the same rows in opposite order, because order decides: with the first, "ad" stays "ad" as
// the pair's row has claimed the "a"; with the second, "ab" becomes "Yb".
const rows AB_X = {row({'a', 'b'}, 'X')};
const rows AB_X_A_Y = {row({'a', 'b'}, 'X'), row({'a'}, 'Y')};
const rows A_Y_AB_X = {row({'a'}, 'Y'), row({'a', 'b'}, 'X')};
const rows ABC_X_BD_Y = {row({'a', 'b', 'c'}, 'X'), row({'b', 'd'}, 'Y')};
const rows ABCD_X = {row({'a', 'b', 'c', 'd'}, 'X')};
const rows ABC_X_B_W = {row({'a', 'b', 'c'}, 'X'), row({'b'}, 'W')};
const rows AB_YI = {row({'a', 'b'}, 0x4E00)};

// Composition within one call. When a lookahead fails, only its first character is written as it
// is and reading starts again at the second: with rows abc and bd, "abd" gives "a" and then "bd"
// composes to "Y".
TEST(Composition, ComposesOnRead) {
    // In the failing cases the consumed count shows where the caller resumes. Illegal input after
    // "a" gives 2, because the "a" has been written and the surrogate is still to be read. A
    // composed character that needs two bytes and has one gives 0, so the whole pair is offered
    // again and composes on the second try.
    const sequence_case cases[] = {
        {"pair composes", AB_X, 0, {conv("ab", "X"), flush("")}},
        {"text around", AB_X, 0, {conv("xaby", "xXy")}},
        {"one after the other", AB_X, 0, {conv("abab", "XX")}},
        {"no match: the second character is read again", AB_X, 0, {conv("ad", "ad")}},
        {"a failed candidate starts a new one", AB_X, 0, {conv("aab", "aX")}},
        {"composed value converted like any character",
         {row({'a', 'b'}, 0x4E00)},
         0,
         {conv("ab", YI)}},
        {"composed value without a BIG5 form is non-identical",
         {row({'a', 'b'}, 0xE9)},
         0,
         {conv(ucs2("ab"), "?", 1)}},
        {"the first fitting row decides", AB_X_A_Y, 0, {conv("ad", "ad"), conv("ab", "X")}},
        {"a shorter row first shadows the longer", A_Y_AB_X, 0, {conv("ab", "Yb")}},
        {"lookahead abandoned after two characters", ABC_X_BD_Y, 0, {conv("abd", "aY")}},
        {"three-character row", ABC_X_BD_Y, 0, {conv("abc", "X")}},
        {"four-character row", ABCD_X, 0, {conv("abcd", "X"), conv("abce", "abce")}},
        {"the rest of a failed lookahead composes alone", ABC_X_B_W, 0, {conv("abd", "aWd")}},
        {"a BOM ends a lookahead", AB_X, 0, {conv(ucs2("a") + BOM + ucs2("b"), "ab")}},
        {"rows longer than four never match",
         {row_with_len({'a', 'b', 'c', 'd'}, 5, 'X')},
         0,
         {conv("a", "a"), conv("abcd", "abcd")}},
        {"a row without characters never matches",
         {row_with_len({'a'}, 0, 'X')},
         0,
         {conv("a", "a")}},
        {"illegal input in a lookahead",
         AB_X,
         0,
         {conv_fails(ucs2("a") + SURROGATE, 64, "a", EILSEQ, 2)}},
        {"discarded illegal input in a lookahead",
         AB_X,
         CONV_ILLEGAL_DISCARD,
         {conv(ucs2("a") + SURROGATE + ucs2("b"), "ab")}},
        {"no room for the composed character",
         AB_YI,
         0,
         {conv_fails(ucs2("ab"), 1, "", E2BIG, 0), conv("ab", YI)}},
    };
    for (const sequence_case &c : cases) {
        expect_sequence(c, 0);
    }
}

// A candidate that the end of the input cuts is kept, consumed, and finished
// by the next call; what it carries is written before anything that follows.
TEST(Composition, CandidatesAcrossCalls) {
    // Three bytes, of which a call consumes two: the "a" becomes the pending candidate and the
    // half character is left to the caller. That is why the following call in these cases passes a
    // complete character.
    const bytes cut_a = ucs2("a") + hex_bytes({0x00}); // the next character's first byte
    // A carried character must come out exactly once, whatever ends the lookahead. With "a"
    // pending and "d" as input, room 0 writes nothing and keeps it, room 1 writes the "a" and
    // fails on the "d", and the last call writes only "d". The illegal-input case likewise repeats
    // its failing call and expects no second "a".
    const sequence_case cases[] = {
        {"split at the boundary", AB_X, 0, {conv("a", ""), conv("b", "X")}},
        {"carried character, then no match", AB_X, 0, {conv("a", ""), conv("d", "ad")}},
        {"carried character, then a new candidate", AB_X, 0, {conv("a", ""), conv("ab", "aX")}},
        {"carried two, the second composes with the next",
         ABC_X_BD_Y,
         0,
         {conv("ab", ""), conv("d", "aY")}},
        {"carried two, then no match", ABC_X_BD_Y, 0, {conv("ab", ""), conv("e", "abe")}},
        {"one character a call", ABC_X_BD_Y, 0, {conv("a", ""), conv("b", ""), conv("c", "X")}},
        {"four characters in three calls",
         ABCD_X,
         0,
         {conv("ab", ""), conv("c", ""), conv("d", "X")}},
        {"carried three, then no match", ABCD_X, 0, {conv("abc", ""), conv("e", "abce")}},
        {"the carried rest composes alone", ABC_X_B_W, 0, {conv("ab", ""), conv("d", "aWd")}},
        {"a BOM ends a carried candidate", AB_X, 0, {conv("a", ""), conv(BOM + ucs2("b"), "ab")}},
        {"a cut character keeps the candidate",
         AB_X,
         0,
         {conv_fails(cut_a, 64, "", EINVAL, 2), conv("b", "X")}},
        {"a cut character, then no match",
         AB_X,
         0,
         {conv_fails(cut_a, 64, "", EINVAL, 2), conv("d", "ad")}},
        {"illegal input lets the carried character out once",
         AB_X,
         0,
         {conv("a", ""), conv_fails(SURROGATE, 64, "a", EILSEQ, 0),
          conv_fails(SURROGATE, 64, "", EILSEQ, 0), flush("")}},
        {"discarded illegal input after a carried character",
         AB_X,
         CONV_ILLEGAL_DISCARD,
         {conv("a", ""), conv(SURROGATE + ucs2("b"), "ab")}},
        {"substituted illegal input after a carried character",
         AB_X,
         CONV_ILLEGAL_SUBST,
         {conv("a", ""), conv(SURROGATE, "a?")}},
        {"no room for the carried character",
         AB_X,
         0,
         {conv("a", ""), conv_fails(ucs2("d"), 0, "", E2BIG, 0),
          conv_fails(ucs2("d"), 1, "a", E2BIG, 0), conv("d", "d")}},
        {"no room for a composition that completes a carried candidate",
         AB_YI,
         0,
         {conv("a", ""), conv_fails(ucs2("b"), 1, "", E2BIG, 0), conv("b", YI)}},
    };
    for (const sequence_case &c : cases) {
        expect_sequence(c, 0);
    }
}

// A pending candidate has been consumed from the input, so the caller cannot offer it again, and
// the flush at the end is what brings it out.
TEST(Composition, ResetWritesThePendingCandidate) {
    // Two pending characters need two bytes, so a flush with room 1 fails and leaves both for the
    // next flush. A reset without output drops nothing either: the "c" after it still completes
    // "abc". Only a successful flush clears the candidate, after which "d" no longer finds the "b"
    // it would compose with.
    const sequence_case cases[] = {
        {"flush writes it as text", ABC_X_BD_Y, 0, {conv("ab", ""), flush("ab"), flush("")}},
        {"one character pending", AB_X, 0, {conv("a", ""), flush("a"), conv("b", "b")}},
        {"a failed flush writes nothing and keeps it",
         ABC_X_BD_Y,
         0,
         {conv("ab", ""), flush_fails(1), flush("ab"), flush("")}},
        {"a reset without output keeps it",
         ABC_X_BD_Y,
         0,
         {conv("ab", ""), reset(), conv("c", "X")}},
        {"after a flush nothing is carried",
         ABC_X_BD_Y,
         0,
         {conv("ab", ""), flush("ab"), conv("d", "d")}},
    };
    for (const sequence_case &c : cases) {
        expect_sequence(c, 0);
    }
}

// The same text gives the same output however it is split and however
// little room each call has.
TEST(Composition, SameResultHoweverSplit) {
    // The rows overlap on purpose: the end of one can begin another, as in "abcd", where "ab"
    // composes before "bcd" gets a chance, and single, double, triple and fourfold rows compete
    // for the same letters.
    const rows table = {row({'a', 'b'}, 0x4E00), row({'b', 'c', 'd'}, 'Y'),
                        row({'c'}, 'Z'),         row({'d', 'd', 'd', 'd'}, 'W'),
                        row({'e', 'a'}, 'V'),    row({'a', 'c', 'e', 'e'}, 'U')};
    // "x" begins no row, the BOM ends a lookahead without giving output, and U+4E00 is both an
    // input character and the result of "ab", two bytes long in BIG5.
    const uint32_t alphabet[] = {'a', 'b', 'c', 'd', 'e', 'x', 0xFEFF, 0x4E00};
    std::mt19937 rng(2808);
    for (int round = 0; round < 200; ++round) {
        bytes text;
        std::string shown; // the text for the failure message, BOM as "^", U+4E00 as "*"
        const size_t length = 1 + rng() % 40;
        for (size_t i = 0; i < length; ++i) {
            const uint32_t u = alphabet[rng() % std::size(alphabet)];
            text += ucs2({u});
            shown += u == 0xFEFF ? '^' : u == 0x4E00 ? '*' : static_cast<char>(u);
        }
        composer whole(table, 0, 0);
        composer split(table, 0, 0);
        ASSERT_TRUE(whole.open());
        ASSERT_TRUE(split.open());
        // At most 40 characters of at most two bytes each are 80 bytes, so a single call with room
        // for 256 takes the whole text.
        const test::outcome one = test::iconv_once(whole.cd(), text, 256);
        ASSERT_EQ(one.consumed, text.size());
        // The text may end inside a candidate, for example in a lone "a", which only the flush
        // writes.
        const bytes want = one.output + test::flush(whole.cd()).output;
        // The splits come from the same generator as the texts, so the fixed seed repeats both.
        const test::stream_outcome s = test::convert_in_pieces(split.cd(), text, rng, 5, 3);
        ASSERT_EQ(s.error, 0) << shown;
        ASSERT_EQ(s.output, want) << "round " << round << ", text " << shown;
    }
}

// A target whose conversion gives composed values from 0xFFFF0000 up for
// U+E000..U+E0FF, and whose replacement text holds one.
int composing_ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    // U+E001 becomes 0xFFFF0001, which lets plain UCS-2 input reach the output step as a composed
    // value. Other characters go through the real BIG5 conversion, so ordinary text around it
    // behaves as usual.
    if (*ucs4 >= 0xE000 && *ucs4 <= 0xE0FF) {
        *inc = ICV_INC_COMPOSED_MIN + (*ucs4 - 0xE000);
        return 4;
    }
    return big5_desc.ucs4_to_inc(inc, ucs4, ucs4_len);
}

// The members are target values. With the rows below, the middle one is written as "p" and the two
// bytes of 0xA440, so the full replacement takes five bytes.
const uint32_t COMPOSED_REPLACEMENT[] = {'<', 0xFFFF0001, '>'};

// Built once on first use and kept for the whole run, because states hold a pointer to it.
const encoding_desc &composing_big5() {
    static const encoding_desc desc = [] {
        encoding_desc d = big5_desc;
        d.ucs4_to_inc = composing_ucs4_to_inc;
        d.non_id_chars = COMPOSED_REPLACEMENT;
        // The length is in bytes, 12 for these three values, not the number of elements.
        d.non_id_chars_len = sizeof COMPOSED_REPLACEMENT;
        return d;
    }();
    return desc;
}

// Used from the result back to the members, which are target codes: 0xA440 is the BIG5 code of
// U+4E00. The value ending in 2 has no row, the one ending in 3 has a row without members, and the
// one ending in 7 has two rows, of which the first counts. The row for "ab" is there to show that
// mode 1 does not compose input.
const rows DECOMPOSITIONS = {
    row({'p', 0xA440}, 0xFFFF0001), row({}, 0xFFFF0003),    row({'r', 's', 't', 'u'}, 0xFFFF0004),
    row({'a', 'b'}, 0xFFFF0006),    row({'1'}, 0xFFFF0007), row({'2'}, 0xFFFF0007),
    row({'v'}, 0xFFFF0000),
};

// The inverse of composing_ucs4_to_inc: 0xFFFF0007 gives U+E007. Only the low byte is used, so it
// fits values from 0xFFFF0000 to 0xFFFF00FF.
bytes composed_input(uint32_t composed) {
    return ucs2({0xE000 + (composed & 0xFF)});
}

TEST(Composition, DecomposesOnOutput) {
    const bytes x = ucs2("x");
    const bytes y = ucs2("y");
    const bytes p_yi = "p" + YI;
    // The members of a value are written together or not at all. "p" and the two-byte character
    // need 3 bytes, so room 2 writes nothing even though "p" would fit. After an "x", room 3
    // leaves only 2, so the "x" stays written and 2 bytes count as consumed. The replacement text
    // for U+00E9 follows the same rule as one unit: it needs 5 bytes and fails with 4.
    const sequence_case cases[] = {
        {"members written in order",
         DECOMPOSITIONS,
         0,
         {conv(x + composed_input(0xFFFF0001) + y, "x" + p_yi + "y")}},
        {"four members", DECOMPOSITIONS, 0, {conv(composed_input(0xFFFF0004), "rstu")}},
        {"the lowest composed value", DECOMPOSITIONS, 0, {conv(composed_input(0xFFFF0000), "v")}},
        {"the first row with the value decides",
         DECOMPOSITIONS,
         0,
         {conv(composed_input(0xFFFF0007), "1")}},
        {"no row writes nothing",
         DECOMPOSITIONS,
         0,
         {conv(x + composed_input(0xFFFF0002) + y, "xy")}},
        {"a row without members writes nothing",
         DECOMPOSITIONS,
         0,
         {conv(composed_input(0xFFFF0003) + y, "y")}},
        {"no room for the last member: nothing",
         DECOMPOSITIONS,
         0,
         {conv_fails(composed_input(0xFFFF0001), 2, "", E2BIG, 0),
          conv(composed_input(0xFFFF0001), p_yi)}},
        {"no room after earlier text",
         DECOMPOSITIONS,
         0,
         {conv_fails(x + composed_input(0xFFFF0001), 3, "x", E2BIG, 2)}},
        {"a composed value inside a longer run",
         DECOMPOSITIONS,
         0,
         {conv(ucs2({0xE9}), "<" + p_yi + ">", 1)}},
        {"the longer run all or nothing",
         DECOMPOSITIONS,
         0,
         {conv_fails(ucs2({0xE9}), 4, "", E2BIG, 0)}},
        {"input is not composed", DECOMPOSITIONS, 0, {conv("ab", "ab")}},
    };
    for (const sequence_case &c : cases) {
        expect_sequence(c, 1, &composing_big5());
    }
}

TEST(Composition, ComposedValuesWrittenAsTheyAre) {
    // The four bytes of the value 0xFFFF0001, highest byte first, as they appear when nothing
    // breaks it up.
    const bytes raw = hex_bytes({0xFF, 0xFF, 0x00, 0x01});
    // Composing mode or any mode but 1: the inc is written by the writer.
    for (int mode : {0, 2, -1}) {
        const sequence_case c = {
            "mode", DECOMPOSITIONS, 0, {conv(composed_input(0xFFFF0001), raw)}};
        expect_sequence(c, mode, &composing_big5());
    }
    // No table: no decomposition either.
    test::engine_state s(&ucs2be_desc, &composing_big5());
    // The mode alone is not enough: without rows the value is written just as in the other modes.
    s.st().compose_mode = 1;
    ASSERT_TRUE(s.open());
    EXPECT_EQ(test::iconv_once(s.cd(), composed_input(0xFFFF0001)).output, raw);
}

// With wide output each member becomes one wchar_t, so the all-or-nothing rule counts in wide
// characters.
TEST(Composition, DecomposesIntoWideCharacters) {
    composer k(DECOMPOSITIONS, 1, 0, &composing_big5());
    k.st().to_wchar = 1;
    ASSERT_TRUE(k.open());
    const bytes in = composed_input(0xFFFF0001);
    // Two wide characters take 8 bytes here. Seven would hold the first one, yet nothing may be
    // written, and the same input succeeds when offered again with 8.
    test::outcome o = test::iconv_once(k.cd(), in, 7);
    EXPECT_EQ(o.error, E2BIG);
    EXPECT_EQ(o.output, "");
    o = test::iconv_once(k.cd(), in, 8);
    EXPECT_EQ(o.result, 0u);
    const wchar_t want[2] = {'p', 727}; // the dense value of 0xA440
    EXPECT_EQ(o.output, bytes(reinterpret_cast<const char *>(want), sizeof want));
}

// Composing wide input: every character is read with the wide reader,
// including the lookahead.
TEST(Composition, ComposesWideInput) {
    // A copy has its own address, and the converter refuses to flush a candidate when source and
    // target are the same descriptor, as the death test below shows.
    static const encoding_desc other_big5 = big5_desc; // a distinct target
    // Turns ASCII text into the bytes of a wchar_t array in the host's layout, without a
    // terminator.
    const auto wide = [](const char *text) {
        bytes out;
        for (const char *p = text; *p != '\0'; ++p) {
            const wchar_t w = *p;
            out.append(reinterpret_cast<const char *>(&w), sizeof w);
        }
        return out;
    };
    const rows table = AB_X;
    const struct {
        const char *name;
        std::vector<bytes> inputs;
        bytes out;
    } cases[] = {
        {"pair", {wide("ab")}, "X"},
        {"no match", {wide("ad")}, "ad"},
        {"split", {wide("a"), wide("b")}, "X"},
        {"carried, then no match", {wide("a"), wide("d")}, "ad"},
        {"pending at the end", {wide("a")}, "a"},
    };
    for (const auto &c : cases) {
        test::engine_state s(&big5_desc, &other_big5);
        s.st().from_wchar = 1;
        s.st().compose_tab = table.data();
        s.st().compose_tab_len = static_cast<uint32_t>(table.size());
        ASSERT_TRUE(s.open());
        bytes out;
        for (const bytes &in : c.inputs) {
            const test::outcome o = test::iconv_once(s.cd(), in);
            // A character held back as a candidate counts as consumed, even in a call that writes
            // nothing.
            EXPECT_EQ(o.consumed, in.size()) << c.name;
            out += o.output;
        }
        // Brings out a candidate still pending after the last input; without it the case with a
        // single "a" would give no output.
        out += test::flush(s.cd()).output;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

using CompositionDeathTest = ::testing::Test;

// The expected patterns are matched against what the dying process prints to stderr, so the
// wording of the checked expressions in the engine is part of this test: renaming a variable there
// makes it fail.
TEST(CompositionDeathTest, BrokenInvariantsEndTheProcess) {
    // In this style the test program is started anew for each death check instead of going on from
    // a plain fork, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const rows table = AB_X;
    // A table pointer with a row count of 0 is a contradiction the converter does not accept; the
    // check fires as soon as a character is read.
    EXPECT_DEATH(
        {
            test::engine_state s(&ucs2be_desc, &big5_desc);
            s.st().compose_tab = table.data(); // and no rows
            s.open();
            test::iconv_once(s.cd(), ucs2("a"));
        },
        "buf_len && comp_len && inc");
    // The single "a" has to be pending first, so the count is 1 this time and the conversion
    // itself goes through; the flush that follows is what ends the process.
    EXPECT_DEATH(
        {
            // One descriptor for both sides cannot flush a candidate.
            test::engine_state s(&big5_desc, &big5_desc);
            s.st().compose_tab = table.data();
            s.st().compose_tab_len = 1;
            s.open();
            test::iconv_once(s.cd(), "a");
            test::flush(s.cd());
        },
        "st->from_enc != st->to_enc");
}

} // namespace
