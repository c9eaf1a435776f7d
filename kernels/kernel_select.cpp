// The choice of kernel, made once per process at first use from what the
// CPU supports. The chosen kernel is the module's only mutable global datum
// besides the plug-in's: a pointer to const data, read and written
// atomically, so racing first uses at worst choose the same kernel twice.
#include "bulk_kernel.h"

#include <algorithm>
#include <atomic>

namespace {

bool cpu_has_avx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
}

bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

std::atomic<const bulk_kernel *> active{nullptr};

} // namespace

const bulk_kernel &kernel_of(kernel_level level) {
    return kernel_table[static_cast<int>(level)];
}

kernel_level kernel_best_level() {
    __builtin_cpu_init(); // may run before the constructors that would do it
    if (cpu_has_avx512()) {
        return kernel_level::avx512;
    }
    return cpu_has_avx2() ? kernel_level::avx2 : kernel_level::sse2;
}

const bulk_kernel &kernel_active() {
    const bulk_kernel *k = active.load(std::memory_order_relaxed);
    if (k == nullptr) {
        k = &kernel_of(kernel_best_level());
        active.store(k, std::memory_order_relaxed);
    }
    return *k;
}

kernel_level kernel_limit(kernel_level level) {
    const kernel_level used = std::min(level, kernel_best_level());
    active.store(&kernel_of(used), std::memory_order_relaxed);
    return used;
}
