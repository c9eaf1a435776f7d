// The decoding kernels by level, and the one conversions use.
#include "decode_kernel.h"

namespace {

constexpr decode_kernel SSE2 = {kernel_level::sse2, "sse2", decode_run_sse2};
constexpr decode_kernel AVX512 = {kernel_level::avx512, "avx512vbmi2", decode_run_avx512};

} // namespace

const decode_kernel &decode_kernel_active() {
    return decode_kernel_in_use() == kernel_level::avx512 ? AVX512 : SSE2;
}
