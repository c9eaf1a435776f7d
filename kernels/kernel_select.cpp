// The choice of every kernel, made from what the CPU supports: the forward
// kernels once per process at first use, the decoding kernels from their own
// features. The chosen kernel and the level tests may limit it to are the
// modules' only mutable global data besides the plug-in's: read and written
// atomically, so racing first uses at worst choose the same kernel twice.
#include "bulk_kernel.h"
#include "decode_kernel.h"
#include "pack_kernel.h"

#include <algorithm>
#include <atomic>

namespace {

// The AVX-512 kernels permute bytes with VBMI and are compiled with BMI2
// too, which every CPU with AVX-512 VBMI2 has.
bool cpu_has_avx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2");
}

bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

// The decoding kernel of AVX-512 compresses keys with VBMI2 and tells which
// characters are pairs with BMI2's PEXT.
bool cpu_has_decode_avx512() {
    return cpu_has_avx512();
}

std::atomic<const bulk_kernel *> active{nullptr};
std::atomic<kernel_level> limit{kernel_level::avx512};
// The decoding kernels' level once chosen; -1 before.
std::atomic<int> decode_level{-1};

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

const bulk_kernel &kernel_active_le() {
    return kernel_table_le[static_cast<int>(kernel_active().level)];
}

kernel_level kernel_limit(kernel_level level) {
    const kernel_level used = std::min(level, kernel_best_level());
    limit.store(level, std::memory_order_relaxed);
    active.store(&kernel_of(used), std::memory_order_relaxed);
    decode_level.store(-1, std::memory_order_relaxed);
    return used;
}

kernel_level decode_kernel_in_use() {
    int level = decode_level.load(std::memory_order_relaxed);
    if (level < 0) {
        __builtin_cpu_init();
        const kernel_level allowed = limit.load(std::memory_order_relaxed);
        kernel_level chosen = kernel_level::sse2;
        if (allowed >= kernel_level::avx512 && cpu_has_decode_avx512()) {
            chosen = kernel_level::avx512;
        } else if (allowed >= kernel_level::avx2 && cpu_has_avx2()) {
            chosen = kernel_level::avx2;
        }
        level = static_cast<int>(chosen);
        decode_level.store(level, std::memory_order_relaxed);
    }
    return static_cast<kernel_level>(level);
}

kernel_level pack_kernel_in_use() {
    // The packing feeds the forward kernels: the same choice, at most avx2.
    return std::min(kernel_active().level, kernel_level::avx2);
}
