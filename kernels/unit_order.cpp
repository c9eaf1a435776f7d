// Byte swaps, widening and ASCII scans of unit_order.h, 16 bytes at a time.
#include "unit_order.h"

#include <cstdint>

#include <emmintrin.h> // SSE2, part of the x86-64 baseline

namespace {

constexpr size_t VECTOR = 16;

// Each shift fills with zeros inside its 16-bit lane, so 0x4E2D becomes 0x2D4E; applying it twice
// restores the input.
inline __m128i swapped(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

} // namespace

void swap_units16(const unsigned char *in, unsigned char *out, size_t units) {
    const size_t bytes = units * 2;
    size_t k = 0;
    for (; k + VECTOR <= bytes; k += VECTOR) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k));
        // The load is complete before this store, so `out` may equal `in`.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), swapped(v));
    }
    // At most seven units remain; `first` keeps the byte that an in-place write would overwrite.
    for (; k < bytes; k += 2) {
        const unsigned char first = in[k];
        out[k] = in[k + 1];
        out[k + 1] = first;
    }
}

// Output grows twice as fast as input is read, so `out` must not overlap input still unread.
void widen_ucs2be_to_ucs4le(const unsigned char *in, unsigned char *out, size_t units) {
    const __m128i zero = _mm_setzero_si128();
    size_t k = 0;
    for (; k + VECTOR / 2 <= units; k += VECTOR / 2) {
        const __m128i v = swapped(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * k)));
        // Interleaving with zero words extends units 0 to 3 here, 4 to 7 below.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * k), _mm_unpacklo_epi16(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * k + VECTOR),
                         _mm_unpackhi_epi16(v, zero));
    }
    for (; k < units; ++k) {
        // Bytes 4E 2D become 2D 4E 00 00.
        out[4 * k] = in[2 * k + 1];
        out[4 * k + 1] = in[2 * k];
        out[4 * k + 2] = 0;
        out[4 * k + 3] = 0;
    }
}

size_t ascii_prefix(const unsigned char *in, size_t n, bool nul_ends) {
    size_t k = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; k + VECTOR <= n; k += VECTOR) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k));
        // One bit per byte, set where the byte is 0x80 or above.
        unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (nul_ends) {
            stop |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        }
        if (stop != 0) {
            // The lowest set bit is the earliest stop: 0x28 at k = 16 gives 19.
            return k + static_cast<size_t>(__builtin_ctz(stop));
        }
    }
    for (; k < n && in[k] < 0x80 && !(nul_ends && in[k] == 0); ++k) {
    }
    return k;
}
