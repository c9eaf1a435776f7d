// The per-character part that every UTF-8 kernel shares: characters of
// UTF-8 -> BIG5 converted one at a time, for what the blocks of a level do
// not take (those of BIG5 -> UTF-8 are in big5_utf8_steps.h), and the loop
// of steps. Compiled into each kernel source with internal linkage (see
// kernel_level.h). A step converts a character exactly
// as the engine's full step would, or leaves it to the full step: illegal or
// cut-off input, a sequence of four bytes, the byte-order mark, a character
// BIG5 lacks under a policy other than discard or replacement, NUL in a
// one-shot conversion, and a character that does not fit the room.
#ifndef KERNELS_UTF8_STEPS_H
#define KERNELS_UTF8_STEPS_H

#include "big5_decode_index_data.h"
#include "exact_units.h"

namespace {

// The store entry of a value below 0x10000.
inline uint16_t entry_of_value(const big5_store_index_t &store, uint32_t value) {
    return store.entry[(value & 0xFF) << 8 | value >> 8];
}

// The value of a well-formed two- or three-byte sequence at `in`, with at
// least `left` bytes there; 0 when the bytes are something else (ASCII, a
// sequence of four bytes, anything ill-formed or cut off).
inline uint32_t two_or_three_byte_value(const unsigned char *in, ptrdiff_t left, int *len) {
    const unsigned b0 = in[0];
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || (in[1] & 0xC0) != 0x80 || (in[2] & 0xC0) != 0x80) {
            return 0;
        }
        const uint32_t value = (b0 & 0x0F) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
        // Overlong forms and surrogates are ill-formed.
        if (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)) {
            return 0;
        }
        *len = 3;
        return value;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || (in[1] & 0xC0) != 0x80) {
            return 0;
        }
        *len = 2;
        return (b0 & 0x1F) << 6 | (in[1] & 0x3Fu);
    }
    return 0;
}

// One character of UTF-8 -> BIG5 at p.in, which has input; false when the
// full step must take it.
inline bool utf8_big5_step(kernel_position &p, const unsigned char *in_end,
                           const unsigned char *out_end, const kernel_policy &policy) {
    // The full step takes no character without room, not even one it drops.
    if (p.out == out_end) {
        return false;
    }
    const unsigned char b0 = p.in[0];
    if (b0 < 0x80) {
        if (b0 == 0 && policy.nul_ends_block) {
            return false;
        }
        *p.out++ = b0;
        ++p.in;
        return true;
    }
    if (in_end - p.in >= 4 && out_end - p.out >= 2) {
        // The common case first: a three-byte character of the table, read
        // with one load and checked with one mask.
        uint32_t w;
        memcpy(&w, p.in, sizeof w); // b0 | b1 << 8 | b2 << 16 on this little-endian target
        if ((w & 0xC0C0F0) == 0x8080E0) {
            const uint32_t value = (w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F);
            const uint16_t entry = entry_of_value(*policy.index, value);
            // Overlong forms and surrogates are ill-formed; their entries
            // are not looked at.
            if (value >= 0x800 && (value < 0xD800 || value > 0xDFFF) &&
                entry < BIG5_STORE_SPECIAL && (entry & 0x80) != 0) {
                memcpy(p.out, &entry, sizeof entry);
                p.out += 2;
                p.in += 3;
                return true;
            }
        }
    }
    int len = 0;
    const uint32_t value = two_or_three_byte_value(p.in, in_end - p.in, &len);
    if (value == 0) {
        return false;
    }
    const uint16_t entry = entry_of_value(*policy.index, value);
    if (entry >= BIG5_STORE_SPECIAL) {
        if (entry == BIG5_STORE_FULL_STEP || policy.lacking == kernel_lacking::full_step) {
            return false;
        }
        if (policy.lacking == kernel_lacking::replace) {
            *p.out++ = static_cast<unsigned char>(entry);
        }
        ++p.non_identical;
        p.in += len;
        return true;
    }
    if (out_end - p.out < 2) {
        return false;
    }
    p.out[0] = static_cast<unsigned char>(entry);
    p.out[1] = static_cast<unsigned char>(entry >> 8);
    p.out += 2;
    p.in += len;
    return true;
}

// Up to `count` steps of `Step`; false when one stopped.
template <auto Step, typename Policy>
inline bool steps(kernel_position &p, const unsigned char *in_end, const unsigned char *out_end,
                  const Policy &policy, int count) {
    for (; count != 0 && p.in != in_end; --count) {
        if (!Step(p, in_end, out_end, policy)) {
            return false;
        }
    }
    return true;
}

} // namespace

#endif
