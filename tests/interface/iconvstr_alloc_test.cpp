// One-shot conversion and memory: every allocation that fails gives ENOMEM
// with the counts untouched, and no outcome leaves anything allocated. The
// executable is linked with malloc, calloc and free wrapped (see
// interface.cmake), which lets it count the allocations and fail one of them.
#include "interface/iconvstr.h"

#include <gtest/gtest.h>

#include <cstdlib>

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void __real_free(void *p);
}

namespace {

long live_blocks = 0;     // taken and not yet given back, through the wrappers
long fail_countdown = -1; // the allocation that fails: 0 the next one, -1 none

bool this_one_fails() {
    if (fail_countdown < 0) {
        return false;
    }
    return fail_countdown-- == 0; // errno is left to the caller of malloc
}

void *track(void *p) {
    if (p != nullptr) {
        ++live_blocks;
    }
    return p;
}

} // namespace

extern "C" {
void *__wrap_malloc(size_t size) {
    return this_one_fails() ? nullptr : track(__real_malloc(size));
}

void *__wrap_calloc(size_t count, size_t size) {
    return this_one_fails() ? nullptr : track(__real_calloc(count, size));
}

void __wrap_free(void *p) {
    if (p != nullptr) {
        --live_blocks;
    }
    __real_free(p);
}
}

namespace {

using test::bytes;
using test::ucs2;

// Fails the first, second, ... allocation of a call until a call needs no
// more than were allowed; each failure must be a clean ENOMEM.
TEST(IconvStrMemory, EveryFailedAllocationIsENOMEM) {
    const bytes in = ucs2("AB");
    int failures = 0;
    for (long k = 0; k < 16; ++k) {
        const long before = live_blocks;
        fail_countdown = k;
        const test::str_outcome o = test::iconvstr(in, 8, 0);
        const bool failed_one = fail_countdown < 0;
        fail_countdown = -1;
        EXPECT_EQ(live_blocks, before) << "allocation " << k;
        if (!failed_one) {
            EXPECT_EQ(o.result, 0u);
            EXPECT_EQ(o.output, "AB");
            break;
        }
        ++failures;
        EXPECT_EQ(o.result, test::FAILED) << "allocation " << k;
        EXPECT_EQ(o.error, ENOMEM) << "allocation " << k;
        EXPECT_EQ(o.in_left, in.size()) << "allocation " << k;
        EXPECT_EQ(o.out_left, 8u) << "allocation " << k;
        EXPECT_TRUE(o.tail_unwritten) << "allocation " << k;
    }
    // The state and the byte-order word at least.
    EXPECT_GE(failures, 2);
}

TEST(IconvStrMemory, NothingSurvivesAnyOutcome) {
    const struct {
        const char *name;
        bytes in;
        size_t room;
        int flags;
    } cases[] = {
        {"success", ucs2("AB"), 8, 0},
        {"stopped at a NUL", ucs2({0x41, 0, 0x42}), 8, 0},
        {"illegal input", ucs2({0xD800}), 8, 0},
        {"incomplete tail", ucs2("A") + "x", 8, 0},
        {"incomplete tail substituted", ucs2("A") + "x", 8, ICONVSTR_ILLEGAL_SUBST},
        {"output too small", ucs2("AB"), 1, 0},
        {"empty input", "", 8, 0},
    };
    for (const auto &c : cases) {
        const long before = live_blocks;
        test::iconvstr(c.in, c.room, c.flags);
        EXPECT_EQ(live_blocks, before) << c.name;
    }
    const long before = live_blocks;
    size_t in_len = 2;
    size_t out_len = 8;
    char out[8];
    _icv_iconvstr(nullptr, &in_len, out, &out_len, 0);
    EXPECT_EQ(live_blocks, before) << "null input";
}

} // namespace
