// What the variants' UTF-8 bulk paths share: eight ASCII bytes at a time,
// and the common case of a CJK character (three bytes of UTF-8) read with
// one word or written without a test of its length. Each step leaves anything else to the caller's
// careful per-character path.
#ifndef MODULES_VARIANT_BULK_STEPS_H
#define MODULES_VARIANT_BULK_STEPS_H

#include <cstdint>
#include <cstring>

namespace variant_bulk {

constexpr uint64_t HIGH_BITS = 0x8080808080808080;
constexpr uint64_t LOW_BITS = 0x0101010101010101;

// Copies the ASCII bytes other than NUL (which the full step takes) that
// begin the eight bytes at `in` to `out`; their number, 8 when all are.
inline size_t copy_ascii_prefix(const unsigned char *in, unsigned char *out) {
    uint64_t w;
    memcpy(&w, in, sizeof w);
    // The lowest set bit is that of the first byte with its high bit set or
    // of the first NUL (the borrow marks only bytes above a NUL besides).
    const uint64_t stop = (w & HIGH_BITS) | ((w - LOW_BITS) & ~w & HIGH_BITS);
    if (stop == 0) {
        memcpy(out, &w, sizeof w);
        return 8;
    }
    const auto n = static_cast<size_t>(__builtin_ctzll(stop) / 8);
    memcpy(out, in, n);
    return n;
}

// The value of a well-formed three-byte sequence at `in` (four bytes
// readable there), or 0.
inline uint32_t three_byte_value(const unsigned char *in) {
    uint32_t w;
    memcpy(&w, in, sizeof w); // b0 | b1 << 8 | b2 << 16 on this little-endian target
    if ((w & 0xC0C0F0) != 0x8080E0) {
        return 0;
    }
    const uint32_t value = (w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F);
    // Overlong forms and surrogates are ill-formed.
    return value >= 0x800 && (value < 0xD800 || value > 0xDFFF) ? value : 0;
}

// Writes a value from U+0800 to U+FFFF as its three bytes of UTF-8; past them.
inline unsigned char *put_three_bytes(unsigned char *out, uint32_t value) {
    out[0] = static_cast<unsigned char>(0xE0 | value >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (value >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return out + 3;
}

} // namespace variant_bulk

#endif
