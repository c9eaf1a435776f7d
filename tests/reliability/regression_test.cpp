// Cases the fuzz harnesses found, reduced: each converts the same text in one
// call and in pieces and expects the same bytes.
#include "engine/support.h"
#include "interface/engine_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using test::bytes;
using test::FAILED;
using test::ucs2;

// A composition row: `first` then `second` read as `composed`.
struct sequence {
    uint32_t first = 'A';
    uint32_t second = 'B';
    uint32_t composed = 'X';
};

// A UCS-2BE to BIG5 state that composes one sequence on read.
class composing_state {
  public:
    explicit composing_state(int flags, sequence seq) : s_(&ucs2be_desc, &big5_desc) {
        row_.seq[0] = seq.first;
        row_.seq[1] = seq.second;
        row_.seq_len = 2;
        row_.composed = seq.composed;
        s_.st().compose_tab = &row_;
        s_.st().compose_tab_len = 1;
        s_.st().compose_mode = 0;
        EXPECT_TRUE(s_.open());
        s_.st().flags = flags;
    }
    void *cd() { return s_.cd(); }

  private:
    compose_row row_{};
    test::engine_state s_;
};

// Converts the parts in consecutive calls, then flushes; every call but one
// cut inside a code unit must take its input whole.
bytes convert_parts(int flags, const std::vector<bytes> &parts, sequence seq = {}) {
    composing_state s(flags, seq);
    bytes out;
    bytes carried;
    for (const bytes &p : parts) {
        const bytes in = carried + p;
        const test::outcome o = test::iconv_once(s.cd(), in);
        EXPECT_TRUE(o.result != FAILED || o.error == EINVAL) << "errno " << o.error;
        out += o.output;
        carried = in.substr(o.consumed);
    }
    return out + test::flush(s.cd()).output;
}

TEST(Regression, CompositionCandidateCutInsideACodeUnit) {
    // The loop once spun for ever on a candidate followed by half a code
    // unit at the end of the input: A B C F composes, the text ends in A and
    // one byte.
    compose_row row{{'A', 'B', 'C', 'F'}, 4, 0xE9};
    test::engine_state s(&ucs2be_desc, &big5_desc);
    s.st().compose_tab = &row;
    s.st().compose_tab_len = 1;
    ASSERT_TRUE(s.open());
    s.st().flags = CONV_SKIP_NUL | CONV_ILLEGAL_SUBST | 0x80;
    const bytes text = ucs2({0x0102, 0x0900}) + ucs2("BA") + bytes(1, '\x02');
    const test::outcome o = test::iconv_once(s.cd(), text);
    EXPECT_EQ(o.result, FAILED);
    EXPECT_EQ(o.error, EINVAL);
    EXPECT_EQ(o.consumed, text.size() - 1); // A is held as the candidate
    EXPECT_EQ(o.output, "??B");
    EXPECT_EQ(test::flush(s.cd()).output, "A");

    // Split inside the unit after A, the sequence still completes.
    const bytes ab = ucs2("xAB");
    EXPECT_EQ(convert_parts(0, {ab}), "xX");
    EXPECT_EQ(convert_parts(0, {ab.substr(0, 5), ab.substr(5)}), "xX");
}

// Characters held by composition from an earlier call come before what
// escape recognition writes or holds after them.
TEST(Regression, CompositionCandidateBeforeAnEscape) {
    struct {
        const char *name;
        uint32_t second; // the row composes A and this into X
        bytes text;
        bytes out;
    } cases[] = {
        {"restored escape", 'B', ucs2("ANI--7A"), "Az"},
        {"escape candidate at the end", 'B', ucs2("ANI-"), "ANI-"},
        {"escape that fails", 'B', ucs2("ANI-x"), "ANI-x"},
        {"sequence that takes the escape's first character", 'N', ucs2("ANI--7A"), "XI--7A"},
    };
    for (const auto &c : cases) {
        const int flags = CONV_NON_ID_RESTORE_HEX;
        const sequence seq{'A', c.second, 'X'};
        EXPECT_EQ(convert_parts(flags, {c.text}, seq), c.out) << c.name;
        // The first call ends after A, which composition holds.
        EXPECT_EQ(convert_parts(flags, {c.text.substr(0, 2), c.text.substr(2)}, seq), c.out)
            << c.name << ", split after A";
    }
}

// Characters that escape recognition held over from an earlier call, and then
// writes as text because the escape fails, go out as text: in order and
// nothing lost, though not composed as one call would compose them.
TEST(Regression, HeldEscapeTextGoesOutAsText) {
    const sequence seq{'-', 'A', 'X'};
    const bytes text = ucs2("IL--Ax"); // x ends the candidate IL--A
    const int flags = CONV_ILLEGAL_RESTORE_HEX;
    EXPECT_EQ(convert_parts(flags, {text}, seq), "IL-Xx");
    EXPECT_EQ(convert_parts(flags, {text.substr(0, 10), text.substr(10)}, seq), "IL--Ax");
}

// A hex escape stands for all the bytes of the character it replaces, also
// when composition held some of them over from an earlier call.
TEST(Regression, HexEscapeOfCharactersCompositionHeld) {
    struct {
        const char *name;
        sequence seq;
        bytes text;
        bytes out;
    } cases[] = {
        // A B composed into U+00E9, which BIG5 lacks.
        {"composed character", {'A', 'B', 0xE9}, ucs2("AB"), "NI--00NI--41NI--00NI--42"},
        // U+00E9 held as the start of a sequence that z does not continue.
        {"held character alone", {0xE9, 'B', 'X'}, ucs2({0xE9, 'z'}), "NI--00NI--E9z"},
    };
    for (const auto &c : cases) {
        const int flags = CONV_NON_ID_REPLACE_HEX;
        EXPECT_EQ(convert_parts(flags, {c.text}, c.seq), c.out) << c.name;
        EXPECT_EQ(convert_parts(flags, {c.text.substr(0, 2), c.text.substr(2)}, c.seq), c.out)
            << c.name << ", split after the first character";
    }
}

} // namespace
