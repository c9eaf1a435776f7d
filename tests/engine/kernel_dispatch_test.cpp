// The bulk kernel chosen for this CPU: never a slower one than it supports.
#include "kernels/bulk_kernel.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

// What this CPU runs, asked here independently of the module's own check.
kernel_level expected_level() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2")) {
        return kernel_level::avx512;
    }
    return __builtin_cpu_supports("avx2") ? kernel_level::avx2 : kernel_level::sse2;
}

TEST(KernelDispatch, ConversionsUseTheBestKernelTheCpuSupports) {
    void *cd = _icv_open();
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    const test::outcome o = test::iconv_once(cd, test::ucs2(std::string(100, 'a')));
    EXPECT_EQ(o.output, std::string(100, 'a'));
    _icv_close(cd);
    EXPECT_EQ(kernel_best_level(), expected_level());
    EXPECT_EQ(kernel_active().level, expected_level()) << kernel_active().name;
}

TEST(KernelDispatch, LimitHoldsConversionsToALowerKernelAndBack) {
    EXPECT_EQ(kernel_limit(kernel_level::sse2), kernel_level::sse2);
    EXPECT_EQ(kernel_active().level, kernel_level::sse2);
    EXPECT_EQ(kernel_limit(kernel_level::avx512), expected_level());
    EXPECT_EQ(kernel_active().level, expected_level());
}

} // namespace
