// The baseline x86-64 kernel: 16 ASCII units at once with SSE2, otherwise
// blocks of 8 units whose entries are written with two-byte stores, each
// store's second byte overwritten by the next character.
#include "exact_units.h"

#include <emmintrin.h>

namespace {

constexpr ptrdiff_t ASCII_UNITS = 16;
constexpr ptrdiff_t BLOCK_UNITS = 8;
// A block writes at most two bytes a unit, and its last store one more.
constexpr ptrdiff_t BLOCK_ROOM = 2 * BLOCK_UNITS + 1;

inline bool starts_ascii(const unsigned char *in) {
    return in[0] == 0 && in[1] < 0x80;
}

// 16 ASCII units (NUL among them only when it is text) packed to 16 bytes;
// false, with nothing written, when a unit is something else.
template <bool NulEnds> bool ascii16(const unsigned char *in, unsigned char *out) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    // A unit 00 nn seen as a little-endian lane is nn << 8.
    const __m128i bits = _mm_set1_epi16(static_cast<short>(0x80FF));
    const __m128i zero = _mm_setzero_si128();
    __m128i other = _mm_or_si128(_mm_and_si128(a, bits), _mm_and_si128(b, bits));
    if (NulEnds) {
        const __m128i nul = _mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        if (_mm_movemask_epi8(nul) != 0) {
            return false;
        }
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(other, zero)) != 0xFFFF) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    return true;
}

// One block of 8 units with no special entry: every entry stored as two
// bytes and the position moved by its length. The byte just past the block's
// output is put back.
inline void store8(const uint32_t (&e)[BLOCK_UNITS], kernel_cursor *c) {
    unsigned char *out = c->out;
    unsigned len = BLOCK_UNITS;
    for (ptrdiff_t k = 0; k < BLOCK_UNITS; ++k) {
        len += e[k] >> 7 & 1;
    }
    const unsigned char saved = out[len];
    for (ptrdiff_t k = 0; k < BLOCK_UNITS; ++k) {
        const auto two = static_cast<uint16_t>(e[k]);
        memcpy(out, &two, 2);
        out += 1 + (e[k] >> 7 & 1);
    }
    c->out[len] = saved;
    c->out += len;
    c->in += 2 * BLOCK_UNITS;
}

// One block of 8 units; false when it ended at a unit for the full step.
template <bool NulEnds> bool block8(kernel_cursor *c, kernel_policy policy) {
    uint32_t e[BLOCK_UNITS];
    uint32_t special = 0;
    for (ptrdiff_t k = 0; k < BLOCK_UNITS; ++k) {
        e[k] = store_entry(c->in + 2 * k);
        // Bit 16 comes up for the entries 0xFF00 and above, and for NUL.
        special |= e[k] + 0x100;
        if (NulEnds) {
            special |= e[k] - 1;
        }
    }
    if (special >> 16 == 0) {
        store8(e, c);
        return true;
    }
    return exact_units(c, policy, BLOCK_UNITS);
}

template <bool NulEnds> void run(kernel_cursor *c, kernel_policy policy) {
    for (;;) {
        const ptrdiff_t in_left = c->in_end - c->in;
        const ptrdiff_t room = c->out_end - c->out;
        if (in_left >= 2 * ASCII_UNITS && room >= ASCII_UNITS && starts_ascii(c->in) &&
            ascii16<NulEnds>(c->in, c->out)) {
            c->in += 2 * ASCII_UNITS;
            c->out += ASCII_UNITS;
            continue;
        }
        if (in_left < 2 * BLOCK_UNITS || room < BLOCK_ROOM || !block8<NulEnds>(c, policy)) {
            return;
        }
    }
}

} // namespace

void kernel_run_sse2(kernel_cursor *c, kernel_policy policy) {
    if (policy.nul_ends_block) {
        run<true>(c, policy);
    } else {
        run<false>(c, policy);
    }
}
