// Which decoding kernel a conversion uses: that of the level
// decode_kernel_in_use() has chosen from the CPU's features (or a test has
// held it to).
#include "decode_kernel.h"

const decode_kernel &decode_kernel_active() {
    return decode_kernel_table[static_cast<int>(decode_kernel_in_use())];
}
