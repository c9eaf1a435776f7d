// The AVX-512 decoding kernel (compiled with -mavx512f -mavx512bw
// -mavx512vbmi2 -mpopcnt). A block of 64 bytes is split into its characters
// by bit masks; each half's characters are found and looked up as the
// readers of BIG5 share it (decode_chars.h) and written with one
// masked store, which touches no byte past them. Blocks of ASCII without NUL
// are widened in one step, blocks of 32 pairs looked up without a test of
// where their characters begin. The tail goes through the baseline's windows.
#include "decode_chars.h"
#include "kernels/decode_blocks.h"
#include "kernels/decode_kernel.h"

#include <immintrin.h>

namespace {

using namespace decode_chars;

// The characters that begin in one half, written with one masked store;
// false when one of them is for the full step, with `in` at it and `out`
// past the ones before it.
inline bool half_block(const big5_decode_index_t &index, const unsigned char **in,
                       const unsigned char *half, uint32_t starts, uint32_t leads,
                       unsigned char **out) {
    unsigned n = 0;
    uint32_t stop = 0;
    const __m512i units = half_units(index, half, starts, leads, &n, &stop);
    const unsigned done = stop == 0 ? n : static_cast<unsigned>(__builtin_ctz(stop));
    _mm512_mask_storeu_epi16(*out, below(done), units);
    *out += 2 * done;
    if (stop == 0) {
        return true;
    }
    for (unsigned i = 0; i < done; ++i) {
        starts &= starts - 1;
    }
    *in = half + __builtin_ctz(starts);
    return false;
}

// One block that begins with a character; false when it stopped.
inline bool block(const big5_decode_index_t &index, const unsigned char **in, unsigned char **out) {
    const unsigned char *const b = *in;
    const __m512i bytes = _mm512_loadu_si512(b);
    uint64_t leads = 0;
    uint64_t high = 0;
    const uint64_t starts = block_starts(bytes, &leads, &high);
    if (high == 0 && _mm512_testn_epi8_mask(bytes, bytes) == 0) {
        // 00 nn as a little-endian word is nn << 8.
        _mm512_storeu_si512(*out, _mm512_slli_epi16(bytes_as_lanes(b), 8));
        _mm512_storeu_si512(*out + 64, _mm512_slli_epi16(bytes_as_lanes(b + HALF), 8));
        *in = b + DECODE_BLOCK;
        *out += DECODE_BLOCK_ROOM;
        return true;
    }
    if (leads == PAIRS_ONLY) {
        uint32_t stop = 0;
        const __m512i units = pair_units(index, b, &stop);
        if (stop == 0) {
            _mm512_storeu_si512(*out, units);
            *in = b + DECODE_BLOCK;
            *out += DECODE_BLOCK;
            return true;
        }
    }
    if (!half_block(index, in, b, static_cast<uint32_t>(starts), static_cast<uint32_t>(leads),
                    out) ||
        !half_block(index, in, b + HALF, static_cast<uint32_t>(starts >> 32),
                    static_cast<uint32_t>(leads >> 32), out)) {
        return false;
    }
    *in = b + DECODE_BLOCK + static_cast<ptrdiff_t>(leads >> 63);
    return true;
}

} // namespace

bool decode_run_avx512(decode_cursor *c) {
    return decode_blocks::run_blocks<block>(c);
}
