// Byte-shuffle patterns that compact 8 two-byte entries to their output:
// for a mask whose bit k says that entry k has a second byte, the pattern
// picks byte 2k, then 2k+1 where the bit is set, and zero after the end.
// Built by the compiler; one copy per kernel source that uses it.
#ifndef KERNELS_AVX2_COMPACT_LUT_H
#define KERNELS_AVX2_COMPACT_LUT_H

#include <cstdint>

namespace {

struct alignas(16) compact_lut_t {
    uint8_t shuffle[256][16];
};

consteval compact_lut_t make_compact_lut() {
    compact_lut_t lut{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int k = 0; k < 8; ++k) {
            lut.shuffle[mask][n++] = static_cast<uint8_t>(2 * k);
            if (mask >> k & 1) {
                lut.shuffle[mask][n++] = static_cast<uint8_t>(2 * k + 1);
            }
        }
        for (; n < 16; ++n) {
            lut.shuffle[mask][n] = 0x80;
        }
    }
    return lut;
}

constinit const compact_lut_t compact_lut = make_compact_lut();

} // namespace

#endif
