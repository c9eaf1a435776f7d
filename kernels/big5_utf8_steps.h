// The per-character part of BIG5 -> UTF-8 that every level shares: the
// UTF-8 of a value, and one character converted as the engine's full step
// would or left to it, looked up as the decoding blocks look it up
// (decode_blocks.h), in big5_decode_index or in a variant's index of the same
// layout (the kernels are templates over it). Compiled into each kernel
// source with internal linkage (see kernel_level.h).
#ifndef KERNELS_BIG5_UTF8_STEPS_H
#define KERNELS_BIG5_UTF8_STEPS_H

#include "big5_decode_index_data.h"
#include "decode_blocks.h"
#include "exact_units.h"
#include "utf8_steps.h"

#include <cstring>

// The variants' decode indexes the kernels are instantiated over, which
// cp950_index.h and big5hkscs_index.h declare with inline functions beside
// (see kernel_level.h).
extern const big5_decode_index_t cp950_decode_index [[gnu::visibility("hidden")]];
extern const big5_decode_index_t big5hkscs_kernel_decode_index [[gnu::visibility("hidden")]];

namespace {

// The UTF-8 of a value below 0x10000, its bytes in the low bytes of the
// result, first byte lowest; *len gets their number.
inline uint32_t utf8_bytes(uint32_t value, int *len) {
    if (value < 0x80) {
        *len = 1;
        return value;
    }
    if (value < 0x800) {
        *len = 2;
        return (0xC0 | value >> 6) | (0x80 | (value & 0x3F)) << 8;
    }
    *len = 3;
    return (0xE0 | value >> 12) | (0x80 | (value >> 6 & 0x3F)) << 8 | (0x80 | (value & 0x3F)) << 16;
}

// One character of BIG5 (or of a variant whose decode index is `Index`) ->
// UTF-8 at p.in, which has input; false when the full step must take it
// (NUL in a one-shot conversion, illegal input, a pair without a character,
// a character that does not fit the room).
template <const big5_decode_index_t &Index>
inline bool big5_utf8_step(kernel_position &p, const unsigned char *in_end,
                           const unsigned char *out_end, const kernel_policy &policy) {
    const unsigned char b0 = p.in[0];
    if (b0 < 0x80) {
        if (p.out == out_end || (b0 == 0 && policy.nul_ends_block)) {
            return false;
        }
        *p.out++ = b0;
        ++p.in;
        return true;
    }
    if (in_end - p.in < 2) {
        return false;
    }
    const uint16_t stored = decode_blocks::stored_at(Index, p.in);
    if (stored == 0) {
        return false;
    }
    int len = 0;
    const uint32_t bytes =
        utf8_bytes(static_cast<uint32_t>(stored >> 8 | (stored & 0xFF) << 8), &len);
    if (out_end - p.out < len) {
        return false;
    }
    // Only the character's bytes: those past the output stay as they were.
    if (len == 1) {
        p.out[0] = static_cast<unsigned char>(bytes);
    } else {
        const auto first_two = static_cast<uint16_t>(bytes);
        memcpy(p.out, &first_two, sizeof first_two);
        if (len == 3) {
            p.out[2] = static_cast<unsigned char>(bytes >> 16);
        }
    }
    p.out += len;
    p.in += 2;
    return true;
}

// BIG5 -> UTF-8 at the levels below AVX-512: ASCII copied `Bytes` bytes at a
// time by `Ascii`, other characters one by one (`StepChars` of them
// before ASCII blocks are tried again), until one stops for the full step.
// In text that mixes ASCII with ideographs, decoding into units with the
// decoding kernel of the level and encoding those measured slower.
using ascii_copy_fn = bool (*)(const unsigned char *in, unsigned char *out, bool nul_ends);

template <ascii_copy_fn Ascii, ptrdiff_t Bytes, int StepChars, const big5_decode_index_t &Index>
void big5_utf8_by_steps(kernel_cursor *c, kernel_policy policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    const unsigned char *const out_end = c->out_end;
    for (;;) {
        while (in_end - p.in >= Bytes && out_end - p.out >= Bytes &&
               Ascii(p.in, p.out, policy.nul_ends_block)) {
            p.in += Bytes;
            p.out += Bytes;
        }
        if (p.in == in_end ||
            !steps<big5_utf8_step<Index>>(p, in_end, out_end, policy, StepChars)) {
            break;
        }
    }
    give_back(p, c);
}

} // namespace

#endif
