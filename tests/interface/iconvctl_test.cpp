// Control requests on an open handle: reading and switching the behaviour
// flags, the trivial answer, and the refused requests.
#include "engine/support.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

using test::handle;
using test::ucs2;

constexpr int SENTINEL = 0x5A5A5A5A;

// The request's argument on the heap, alone, so that the sanitizer build sees
// any access beyond the one integer.
struct request_outcome {
    int result;
    int error; // errno when the result is -1, else 0
    int arg;   // the integer behind arg afterwards
};

// Callers get the result, the error and the argument as one value, which makes it possible to
// check that a refused request or a set request left its argument alone. The integer is copied out
// before the heap block is released.
request_outcome request(void *cd, int req, int arg_value) {
    const auto arg = std::make_unique<int>(arg_value);
    // Cleared first, so that an error read after -1 comes from this call and not from an earlier
    // one.
    errno = 0;
    const int result = _icv_iconvctl(cd, req, arg.get());
    return {result, result == -1 ? errno : 0, *arg};
}

// Goes through the control call itself, not the state field, so the tests that use it rely on
// REQ_GET_FLAGS reporting the word unchanged. That is what the first test below establishes.
int flags_of(void *cd) {
    return request(cd, REQ_GET_FLAGS, SENTINEL).arg;
}

struct get_case {
    int flags;
    int request;
    int answer;
};

// The flags request returns the whole word, while discard and translit reduce their bits to 0 or
// 1. Discard answers 1 when either bit of 0x0900 is set: 0x0100 alone is enough, and the
// complement ~0x0900 gives 0 although every other bit is on.
TEST(IconvCtl, GetRequestsAnswerFromTheFlags) {
    const get_case cases[] = {
        {0, REQ_GET_FLAGS, 0},
        {CONV_NON_ID_TRANSLIT | CONV_SKIP_NUL, REQ_GET_FLAGS, 0x4001},
        {0x10, REQ_GET_FLAGS, 0x10}, // no meaning, still reported
        {-1, REQ_GET_FLAGS, -1},
        {INT_MIN, REQ_GET_FLAGS, INT_MIN},
        {0, REQ_GET_DISCARD, 0},
        {CONV_ILLEGAL_DISCARD, REQ_GET_DISCARD, 1},
        {CONV_NON_ID_DISCARD, REQ_GET_DISCARD, 1},
        {0x0900, REQ_GET_DISCARD, 1},
        {~0x0900, REQ_GET_DISCARD, 0}, // every bit but the mask
        {-1, REQ_GET_DISCARD, 1},
        {0, REQ_GET_TRANSLIT, 0},
        {CONV_NON_ID_TRANSLIT, REQ_GET_TRANSLIT, 1},
        {~CONV_NON_ID_TRANSLIT, REQ_GET_TRANSLIT, 0},
        {-1, REQ_GET_TRANSLIT, 1},
        {0, REQ_GET_TRIVIAL, 0},
        {-1, REQ_GET_TRIVIAL, 0},
    };
    for (const get_case &c : cases) {
        handle h(c.flags);
        ASSERT_TRUE(h.ok());
        // The argument starts as the sentinel, which is no expected answer, so a request that
        // succeeded without storing anything would fail the comparison.
        const request_outcome o = request(h.cd(), c.request, SENTINEL);
        EXPECT_EQ(o.result, 0) << "request " << c.request << " flags " << std::hex << c.flags;
        EXPECT_EQ(o.arg, c.answer) << "request " << c.request << " flags " << std::hex << c.flags;
        EXPECT_EQ(flags_of(h.cd()), c.flags) << "a get request changed the flags";
    }
}

TEST(IconvCtl, OpenHandleReportsZeroFlags) {
    void *cd = _icv_open();
    // An iconv-style open reports failure as (void *)-1, not as null. The test has to stop here,
    // since the requests below would use that value as a pointer.
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    EXPECT_EQ(request(cd, REQ_GET_FLAGS, SENTINEL).arg, 0);
    EXPECT_EQ(request(cd, REQ_GET_TRIVIAL, SENTINEL).arg, 0);
    _icv_close(cd);
}

TEST(IconvCtl, TrivialIsTheStateField) {
    handle h;
    // 7 is neither 0 nor 1, so the answer must be the field's own value and not a yes or no
    // derived from it.
    h.st()->trivial = 7;
    EXPECT_EQ(request(h.cd(), REQ_GET_TRIVIAL, SENTINEL).arg, 7);
}

TEST(IconvCtl, GetWritesExactlyOneInteger) {
    handle h(-1);
    for (int req : {REQ_GET_FLAGS, REQ_GET_DISCARD, REQ_GET_TRANSLIT, REQ_GET_TRIVIAL}) {
        // The request is pointed at the middle integer, and its neighbours show a store that is
        // too wide or misplaced on either side.
        int area[3] = {SENTINEL, SENTINEL, SENTINEL};
        ASSERT_EQ(_icv_iconvctl(h.cd(), req, &area[1]), 0);
        EXPECT_EQ(area[0], SENTINEL) << req;
        EXPECT_EQ(area[2], SENTINEL) << req;
    }
}

struct set_case {
    const char *name;
    int flags;
    int request;
    // For discard and translit only zero or non-zero matters. Set flags takes the value as the new
    // word.
    int value;
    int flags_after;
};

// Set flags overwrites everything, while the two switches touch only their own mask, 0x0900 or
// 0x4000. Switching discard off turns 0x0803 into 0x0003, and switching it on turns 0x4000 into
// 0x4900. INT_MIN and -7 count as on, so a test for a value greater than 0 would be wrong.
TEST(IconvCtl, SetRequestsChangeOnlyTheirBits) {
    const set_case cases[] = {
        {"set flags replaces the word", 0x4900, REQ_SET_FLAGS, 0x0100, 0x0100},
        {"set flags stores meaningless bits", 0, REQ_SET_FLAGS, 0x10, 0x10},
        {"set flags stores every bit", 0, REQ_SET_FLAGS, -1, -1},
        {"set flags to 0", -1, REQ_SET_FLAGS, 0, 0},
        {"discard on sets both bits", 0, REQ_SET_DISCARD, 1, 0x0900},
        {"discard on with 2 keeps other bits", 0x4000, REQ_SET_DISCARD, 2, 0x4900},
        {"discard on with a negative value", 0x0100, REQ_SET_DISCARD, INT_MIN, 0x0900},
        {"discard off clears both bits", 0x0900, REQ_SET_DISCARD, 0, 0},
        {"discard off keeps other bits", -1, REQ_SET_DISCARD, 0, ~0x0900},
        {"discard off with one bit set", 0x0803, REQ_SET_DISCARD, 0, 0x0003},
        {"translit on", 0, REQ_SET_TRANSLIT, 1, 0x4000},
        {"translit on with any non-zero value", 0x0900, REQ_SET_TRANSLIT, -7, 0x4900},
        {"translit off keeps the discard bits", 0x4900, REQ_SET_TRANSLIT, 0, 0x0900},
        {"translit off keeps every other bit", -1, REQ_SET_TRANSLIT, 0, ~0x4000},
    };
    for (const set_case &c : cases) {
        handle h(c.flags);
        const request_outcome o = request(h.cd(), c.request, c.value);
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(o.arg, c.value) << c.name << ": a set request wrote its argument";
        EXPECT_EQ(flags_of(h.cd()), c.flags_after) << c.name;
        EXPECT_EQ(h.st()->trivial, 0) << c.name;
    }
}

// The word goes from 0x0100 to 0x4100 when translit is switched on, then to 0x4000 when discard is
// switched off. One discard bit is enough for the answer 1, and clearing both leaves translit in
// force.
TEST(IconvCtl, AnswersFollowTheSetRequests) {
    handle h;
    ASSERT_EQ(request(h.cd(), REQ_SET_FLAGS, CONV_ILLEGAL_DISCARD).result, 0);
    EXPECT_EQ(request(h.cd(), REQ_GET_DISCARD, SENTINEL).arg, 1);
    ASSERT_EQ(request(h.cd(), REQ_SET_TRANSLIT, 1).result, 0);
    EXPECT_EQ(request(h.cd(), REQ_GET_TRANSLIT, SENTINEL).arg, 1);
    EXPECT_EQ(request(h.cd(), REQ_GET_FLAGS, SENTINEL).arg, 0x4100);
    ASSERT_EQ(request(h.cd(), REQ_SET_DISCARD, 0).result, 0);
    EXPECT_EQ(request(h.cd(), REQ_GET_DISCARD, SENTINEL).arg, 0);
    EXPECT_EQ(request(h.cd(), REQ_GET_TRANSLIT, SENTINEL).arg, 1);
}

TEST(IconvCtl, RefusedRequestNumbers) {
    for (int req : {0, 8, 9, -1, 100, INT_MIN, INT_MAX}) {
        // Starting from no bits and from all bits makes a stray change visible in both directions:
        // a bit set by mistake shows in 0, a cleared one in -1.
        for (int flags : {0, -1}) {
            handle h(flags);
            const request_outcome o = request(h.cd(), req, SENTINEL);
            EXPECT_EQ(o.result, -1) << req;
            EXPECT_EQ(o.error, ENOTSUP) << req;
            EXPECT_EQ(o.arg, SENTINEL) << req;
            EXPECT_EQ(h.st()->flags, flags) << req;
        }
    }
}

// The order of the checks decides the error when several things are wrong at once: EBADF for the
// handle, then EINVAL for the argument, and only then the request number. So 0 and 8, refused
// elsewhere with ENOTSUP, give the earlier errors here.
TEST(IconvCtl, NullHandleOrArgumentIsRefusedFirst) {
    handle h(0x0900);
    int arg = SENTINEL;
    for (int req : {REQ_GET_FLAGS, REQ_SET_FLAGS, REQ_SET_DISCARD, 0, 8}) {
        errno = 0;
        EXPECT_EQ(_icv_iconvctl(nullptr, req, &arg), -1) << req;
        EXPECT_EQ(errno, EBADF) << req;
        errno = 0;
        EXPECT_EQ(_icv_iconvctl(nullptr, req, nullptr), -1) << req;
        EXPECT_EQ(errno, EBADF) << req << ": the handle is tested before the argument";
        errno = 0;
        EXPECT_EQ(_icv_iconvctl(h.cd(), req, nullptr), -1) << req;
        EXPECT_EQ(errno, EINVAL) << req << ": the argument is tested before the request";
    }
    EXPECT_EQ(arg, SENTINEL);
    EXPECT_EQ(h.st()->flags, 0x0900);
}

// A flag change governs every character converted after it.
TEST(IconvCtl, ChangesGovernTheFollowingConversion) {
    // The two inputs fail in different ways. A lone surrogate is illegal UCS-2, whereas U+00E9 is
    // valid but has no BIG5 character, so it counts as non-identical. Separate flag bits govern
    // the two.
    const test::bytes surrogate = ucs2({0xD800});
    const test::bytes e_acute = ucs2({0x00E9});
    // The same handle serves the whole test without being reopened, so each result can only come
    // from the request made just before it. It also shows that a conversion ending in EILSEQ
    // leaves the handle usable.
    handle h;
    test::outcome o = test::iconv_once(h.cd(), surrogate + ucs2("A"));
    EXPECT_EQ(o.error, EILSEQ);

    // Switching discard on sets both bits, so the surrogate and U+00E9 both vanish and only "A"
    // remains.
    ASSERT_EQ(request(h.cd(), REQ_SET_DISCARD, 1).result, 0);
    o = test::iconv_once(h.cd(), surrogate + e_acute + ucs2("A"));
    EXPECT_EQ(o.result, 1u); // the dropped non-identical character still counts
    EXPECT_EQ(o.output, "A");

    // Replacing the word also removes the discard bits. The surrogate becomes "?" through the new
    // flag and U+00E9 becomes "?" by default, but only the second is counted, so the result is 1
    // for two question marks.
    ASSERT_EQ(request(h.cd(), REQ_SET_FLAGS, CONV_ILLEGAL_SUBST).result, 0);
    o = test::iconv_once(h.cd(), surrogate + e_acute);
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.output, "??");

    // Transliteration switched on without a plug-in falls back to "?".
    ASSERT_EQ(request(h.cd(), REQ_SET_TRANSLIT, 1).result, 0);
    o = test::iconv_once(h.cd(), e_acute);
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.output, "?");

    // With the word back at 0 the surrogate stops the conversion again, as it did at the start.
    ASSERT_EQ(request(h.cd(), REQ_SET_FLAGS, 0).result, 0);
    o = test::iconv_once(h.cd(), surrogate);
    EXPECT_EQ(o.error, EILSEQ);
}

} // namespace
