// Which CP950 -> UTF-8 kernel a conversion uses: that of the level
// kernel_active() has chosen from the CPU's features (or a test has held it
// to).
#include "cp950_utf8_kernel.h"

namespace {

constexpr kernel_fn CP950_UTF8_KERNELS[KERNEL_LEVELS] = {cp950_utf8_run_sse2, cp950_utf8_run_avx2,
                                                         cp950_utf8_run_avx512};

} // namespace

kernel_fn cp950_utf8_kernel_active() {
    return CP950_UTF8_KERNELS[static_cast<int>(kernel_active().level)];
}
