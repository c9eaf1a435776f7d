// One-shot string conversion: the NUL and incomplete-tail rules, the two
// flags it offers, and the counts it reports back.
#include "interface/iconvstr.h"

#include <gtest/gtest.h>

namespace {

using test::bytes;
using test::FAILED;
using test::hex_bytes;
using test::ucs2;

// Each test hands UCS-2 text to _icv_iconvstr and checks the return value, errno, both remaining
// counts and the bytes written. Outcomes runs a table of short inputs through test::iconvstr,
// which copies the input and allocates the output afresh for every case, so cases share no
// buffers. The null-input test calls the function directly because the helper has no way to pass a
// null pointer. The remaining tests cover the whole forward table and calls made one after
// another.
constexpr int SKIP = ICONVSTR_SKIP_NUL;
constexpr int SUBST = ICONVSTR_ILLEGAL_SUBST;

// All counts are in bytes. in_left is measured from where conversion stopped, and the unit that
// stopped it is still included: "A", NUL, "B" is 6 bytes, and stopping at the NUL leaves 4.
struct str_case {
    const char *name;
    int flags;
    bytes in;
    size_t room;
    size_t result;
    int error; // errno afterwards: 0 after a success
    size_t in_left;
    bytes out;
};

TEST(IconvStr, Outcomes) {
    const bytes A = ucs2("A");
    const bytes B = ucs2("B");
    const bytes nul = ucs2({0});
    // A whole unit that is illegal, so it fails with EILSEQ and 2 bytes left, whereas the lone
    // byte below is an incomplete unit and fails with EINVAL and 1 left.
    const bytes surrogate = ucs2({0xD800});
    const bytes odd = hex_bytes({0x00});
    // Has no BIG5 form: it becomes "?" and adds one to the result even without SUBST. A "?" put in
    // for illegal input leaves the result at 0.
    const bytes e_acute = ucs2({0xE9});
    // Needs two output bytes, so "A" plus this character fits a room of 3 exactly; with a room of
    // 2 only "A" is written and 2 input bytes remain.
    const bytes yi = ucs2({0x4E00});
    const bytes yi_big5 = hex_bytes({0xA4, 0x40});
    const str_case cases[] = {
        {"empty input", 0, "", 8, 0, 0, 0, ""},
        {"all converted", 0, A + yi + B, 8, 0, 0, 0, "A" + yi_big5 + "B"},
        {"output filled exactly at the end", 0, A + yi, 3, 0, 0, 0, "A" + yi_big5},
        {"BOM writes nothing", 0, ucs2({0xFEFF}) + A + ucs2({0xFEFF}), 8, 0, 0, 0, "A"},
        {"stops at a NUL", 0, A + nul + B, 8, 0, 0, 4, "A"},
        {"stops at a leading NUL", 0, nul + A, 8, 0, 0, 4, ""},
        {"skips a NUL", SKIP, A + nul + B, 8, 0, 0, 0, "AB"},
        {"skips only NULs", SKIP, nul + nul, 8, 0, 0, 0, ""},
        {"room for A before the NUL", 0, A + nul + B, 1, FAILED, E2BIG, 4, "A"},
        {"room for A, NUL skipped", SKIP, A + nul + B, 1, FAILED, E2BIG, 4, "A"},
        {"room for both, NUL skipped", SKIP, A + nul + B, 2, 0, 0, 0, "AB"},
        {"no room at all", 0, A, 0, FAILED, E2BIG, 2, ""},
        {"two-byte character, one byte of room", 0, yi, 1, FAILED, E2BIG, 2, ""},
        {"room for A, not for the ideograph", 0, A + yi, 2, FAILED, E2BIG, 2, "A"},
        {"unpaired surrogate", 0, A + surrogate, 8, FAILED, EILSEQ, 2, "A"},
        {"unpaired surrogate substituted", SUBST, A + surrogate, 8, 0, 0, 0, "A?"},
        {"U+FFFE first", 0, ucs2({0xFFFE}) + A, 8, FAILED, EILSEQ, 4, ""},
        {"illegal units substituted one by one", SUBST, surrogate + ucs2({0xFFFF}) + A, 8, 0, 0, 0,
         "??A"},
        {"no room for the substitute", SUBST, A + surrogate, 1, FAILED, E2BIG, 2, "A"},
        {"odd final byte", 0, A + odd, 8, FAILED, EINVAL, 1, "A"},
        {"odd final byte substituted", SUBST, A + odd, 8, 0, 0, 0, "A?"},
        {"only an odd byte, substituted", SUBST, hex_bytes({0x4E}), 8, 0, 0, 0, "?"},
        {"odd final byte, no room for the substitute", SUBST, A + odd, 1, FAILED, E2BIG, 1, "A"},
        {"odd final byte after a skipped NUL", SKIP, nul + odd, 8, FAILED, EINVAL, 1, ""},
        {"both flags", SKIP | SUBST, A + nul + surrogate + B + odd, 8, 0, 0, 0, "A?B?"},
        {"non-identical is counted", 0, e_acute + A + e_acute, 8, 2, 0, 0, "?A?"},
        {"count up to the NUL", 0, e_acute + nul + e_acute, 8, 1, 0, 4, "?"},
        {"illegal after a non-identical", 0, e_acute + surrogate, 8, FAILED, EILSEQ, 2, "?"},
        {"no room for a non-identical", 0, A + e_acute, 1, FAILED, E2BIG, 2, "A"},
        // Only the two lowest bits of the flags count.
        {"discard is not offered", CONV_ILLEGAL_DISCARD, surrogate, 8, FAILED, EILSEQ, 2, ""},
        {"hex replacement is not offered", CONV_ILLEGAL_REPLACE_HEX, surrogate, 8, FAILED, EILSEQ,
         2, ""},
        {"non-identical policies are not offered",
         CONV_NON_ID_DISCARD | CONV_NON_ID_REPLACE_HEX | CONV_NON_ID_TRANSLIT, e_acute, 8, 1, 0, 0,
         "?"},
        {"restoring is not offered", CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX,
         ucs2("IL--41"), 8, 0, 0, 0, "IL--41"},
        {"every bit set is both flags", -1, A + nul + surrogate + odd, 8, 0, 0, 0, "A??"},
        {"other bits leave a NUL ending the string", ~(SKIP | SUBST), A + nul + B, 8, 0, 0, 4, "A"},
    };
    for (const str_case &c : cases) {
        const test::str_outcome o = test::iconvstr(c.in, c.room, c.flags);
        EXPECT_EQ(o.result, c.result) << c.name;
        // The helper sets errno to a sentinel before the call, so an expected 0 proves that a
        // successful call clears errno itself.
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.in_left, c.in_left) << c.name;
        // The subtraction cannot wrap, as no case expects more output than its room.
        EXPECT_EQ(o.out_left, c.room - c.out.size()) << c.name;
        EXPECT_EQ(o.output, c.out) << c.name;
        EXPECT_TRUE(o.input_intact) << c.name;
        // After E2BIG the bytes beyond the reported output are not checked; after any other
        // outcome they must still hold the fill value.
        if (c.error != E2BIG) {
            EXPECT_TRUE(o.tail_unwritten) << c.name;
        }
    }
}

// A null input pointer makes the conversion call a reset.
TEST(IconvStr, NullInputIsAReset) {
    // Filled once and compared after both passes, so a write under either flag setting shows up.
    char out[4];
    memset(out, test::UNWRITTEN, sizeof out);
    for (int flags : {0, SKIP | SUBST}) {
        size_t in_len = 6;
        size_t out_len = sizeof out;
        EXPECT_EQ(_icv_iconvstr(nullptr, &in_len, out, &out_len, flags), 0u);
        EXPECT_EQ(in_len, 6u);
        EXPECT_EQ(out_len, sizeof out);
    }
    EXPECT_EQ(bytes(out, 4), bytes(4, test::UNWRITTEN));
}

// Every character of the forward table in one string.
TEST(IconvStr, WholeTableInOneCall) {
    bytes in;
    bytes want;
    for (const map_row &r : unicode_big5_tab) {
        in += ucs2({r.key});
        // The high byte goes first, so 0xA440 becomes A4 40. This relies on every row holding a
        // two-byte code.
        want += hex_bytes({static_cast<int>(r.value >> 8), static_cast<int>(r.value & 0xFF)});
    }
    // The five spare bytes must come back as out_left, which shows that the count is exact.
    const test::str_outcome o = test::iconvstr(in, want.size() + 5, 0);
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.in_left, 0u);
    EXPECT_EQ(o.out_left, 5u);
    EXPECT_EQ(o.output, want);
}

// Each call stands alone: nothing of an earlier call's handle is seen.
TEST(IconvStr, CallsAreIndependent) {
    const bytes surrogate = ucs2({0xD800});
    EXPECT_EQ(test::iconvstr(ucs2("A") + surrogate, 8, 0).error, EILSEQ);
    // The leftover byte must not be joined to the next call's input, which would shift its units.
    EXPECT_EQ(test::iconvstr(ucs2("A") + hex_bytes({0x00}), 8, 0).error, EINVAL);
    const test::str_outcome o = test::iconvstr(ucs2("A"), 8, 0);
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(o.output, "A");
    const test::str_outcome skip = test::iconvstr(ucs2({0x41, 0, 0x42}), 8, SKIP);
    EXPECT_EQ(skip.output, "AB");
    // Same input as the SKIP call above, now ending at the NUL: the flag does not carry over.
    EXPECT_EQ(test::iconvstr(ucs2({0x41, 0, 0x42}), 8, 0).output, "A");
}

} // namespace
