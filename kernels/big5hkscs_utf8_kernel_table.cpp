// Which BIG5-HKSCS -> UTF-8 kernel a conversion uses: that of the level
// kernel_active() has chosen from the CPU's features (or a test has held it
// to).
#include "big5hkscs_utf8_kernel.h"

namespace {

constexpr kernel_fn BIG5HKSCS_UTF8_KERNELS[KERNEL_LEVELS] = {
    big5hkscs_utf8_run_sse2, big5hkscs_utf8_run_avx2, big5hkscs_utf8_run_avx512};

} // namespace

kernel_fn big5hkscs_utf8_kernel_active() {
    return BIG5HKSCS_UTF8_KERNELS[static_cast<int>(kernel_active().level)];
}
