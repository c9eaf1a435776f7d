// Which UTF-8 kernels a conversion uses: the level kernel_active() has
// chosen from the CPU's features (or a test has held it to).
#include "utf8_kernel.h"

const utf8_kernels &utf8_kernels_active() {
    return utf8_kernel_table[static_cast<int>(kernel_active().level)];
}
