// The instruction-set levels of the kernels, and the one choice among them.
//
// Each level has a folder of its own (sse2/, avx2/, avx512/) with its kernels
// of every family; a family (the forward kernels of bulk_kernel.h, the
// decoding kernels, the packing kernels, the UTF-8 kernels) has one table,
// one entry per level (tables/). A conversion calls the entry of the level in
// use: one level for every family, chosen once per process from what the CPU
// supports (kernel_select.cpp), which tests and benchmarks may hold lower.
//
// The kernel sources are compiled each with its level's instruction-set
// flags, so the functions they call from what they include have internal
// linkage: a copy of an inline function built for a newer CPU could
// otherwise be the one the linker keeps. The choice's inline functions here
// and in the families' headers are for the callers; no kernel source calls
// them.
#ifndef KERNELS_KERNEL_LEVEL_H
#define KERNELS_KERNEL_LEVEL_H

// Ordered from the baseline up; a CPU that runs one level runs those below.
enum class kernel_level : int { sse2 = 0, avx2 = 1, avx512 = 2 };
constexpr int KERNEL_LEVELS = 3;

// A family's kernel of one level, as its table lists it. A family without
// kernels of its own at a level lists there the one of the level below, so
// `level` says whose instructions run.
template <typename Fn> struct level_kernel {
    kernel_level level;
    const char *name;
    Fn run;
};

constexpr const char *kernel_level_name(kernel_level level) {
    constexpr const char *NAMES[KERNEL_LEVELS] = {"sse2", "avx2", "avx512vbmi2"};
    return NAMES[static_cast<int>(level)];
}

// A table's entry for `run`, a kernel of `level`.
template <typename Fn> constexpr level_kernel<Fn> kernel_entry(kernel_level level, Fn run) {
    return {level, kernel_level_name(level), run};
}

// The highest level this CPU (and its operating system) supports.
kernel_level kernel_best_level();
// The level conversions use: the best one, chosen at first use, unless a
// lower one was asked for.
kernel_level kernel_level_in_use();
// For tests and benchmarks: conversions use at most `level` from now on (the
// best level when it is higher). Returns the level in use.
kernel_level kernel_limit(kernel_level level);

// The entry of a family's table that conversions use: that of the level in use.
template <typename Fn>
inline const level_kernel<Fn> &kernel_in_use(const level_kernel<Fn> (&table)[KERNEL_LEVELS]) {
    return table[static_cast<int>(kernel_level_in_use())];
}

#endif
