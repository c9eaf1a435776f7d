// The one choice of the kernels' level, made from what the CPU supports at
// first use and kept for the process. The level in use is the modules' only
// mutable global data besides the plug-in's: read and written atomically, so
// racing first uses at worst choose the same level twice.
#include "kernel_level.h"

#include <algorithm>
#include <atomic>

namespace {

// The AVX-512 kernels permute bytes with VBMI, compress with VBMI2 and take
// bits apart with BMI2's PEXT, which every CPU with AVX-512 VBMI2 has.
bool cpu_has_avx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2");
}

bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

// The level in use; -1 before the first use.
std::atomic<int> in_use{-1};

} // namespace

kernel_level kernel_best_level() {
    __builtin_cpu_init(); // may run before the constructors that would do it
    if (cpu_has_avx512()) {
        return kernel_level::avx512;
    }
    return cpu_has_avx2() ? kernel_level::avx2 : kernel_level::sse2;
}

kernel_level kernel_level_in_use() {
    int level = in_use.load(std::memory_order_relaxed);
    if (level < 0) {
        level = static_cast<int>(kernel_best_level());
        in_use.store(level, std::memory_order_relaxed);
    }
    return static_cast<kernel_level>(level);
}

kernel_level kernel_limit(kernel_level level) {
    const kernel_level used = std::min(level, kernel_best_level());
    in_use.store(static_cast<int>(used), std::memory_order_relaxed);
    return used;
}
