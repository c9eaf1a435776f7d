// Test support for suites that run once per block-kernel level, and for
// tests that go through every combination of a set of flags.
#ifndef TEST_KERNEL_LEVELS_H
#define TEST_KERNEL_LEVELS_H

#include "BIG5_exports.h"
#include "kernels/bulk_kernel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace test {

// Each test of a suite derived from this runs once per kernel level, with
// conversions held to it, and is skipped where the CPU lacks the level.
// INSTANTIATE_PER_KERNEL_LEVEL(suite) gives it the levels.
class per_kernel_level : public ::testing::TestWithParam<kernel_level> {
  protected:
    void SetUp() override {
        if (GetParam() > kernel_best_level()) {
            GTEST_SKIP() << "this CPU lacks " << kernel_of(GetParam()).name;
        }
        ASSERT_EQ(kernel_limit(GetParam()), GetParam());
        ASSERT_EQ(kernel_active().level, GetParam());
    }
    void TearDown() override { kernel_limit(kernel_level::avx512); }
};

inline std::string kernel_level_name(const ::testing::TestParamInfo<kernel_level> &info) {
    return kernel_of(info.param).name;
}

// Every flag of the conversion's flag word.
inline constexpr int EVERY_CONV_FLAG[] = {CONV_SKIP_NUL,
                                          CONV_ILLEGAL_SUBST,
                                          CONV_ILLEGAL_DISCARD,
                                          CONV_ILLEGAL_REPLACE_HEX,
                                          CONV_ILLEGAL_RESTORE_HEX,
                                          CONV_NON_ID_DISCARD,
                                          CONV_NON_ID_REPLACE_HEX,
                                          CONV_NON_ID_RESTORE_HEX,
                                          CONV_NON_ID_TRANSLIT};

// The flags of `choices` whose bit is set in `combo`.
template <size_t N> int flags_of(int combo, const int (&choices)[N]) {
    int flags = 0;
    for (size_t bit = 0; bit < N; ++bit) {
        if (combo & (1 << bit)) {
            flags |= choices[bit];
        }
    }
    return flags;
}

} // namespace test

#define INSTANTIATE_PER_KERNEL_LEVEL(suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Kernels, suite,                                                                            \
        ::testing::Values(kernel_level::sse2, kernel_level::avx2, kernel_level::avx512),           \
        test::kernel_level_name)

#endif
