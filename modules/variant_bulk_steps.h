// What the variants' UTF-8 bulk paths share: eight ASCII bytes at a time,
// and the common case of a CJK character (three bytes of UTF-8) read with
// one word or written without a test of its length. Each step leaves anything else to the caller's
// careful per-character path.
#ifndef MODULES_VARIANT_BULK_STEPS_H
#define MODULES_VARIANT_BULK_STEPS_H

#include "UTF-8.h"
#include "icv/engine.h"
#include "icv/inline_codecs.h"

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

// Stores a code's one or two bytes; past them.
inline unsigned char *put_code(unsigned char *out, uint32_t code) {
    if (code > 0xFF) {
        *out++ = static_cast<unsigned char>(code >> 8);
    }
    *out++ = static_cast<unsigned char>(code);
    return out;
}

// The code of the well-formed character at `in` (`left` bytes there), with
// its length in *len; 0 for anything the full step must take: NUL,
// ill-formed or cut input, what Held keeps back, what Lookup lacks.
template <uint32_t (*Lookup)(uint32_t), bool (*Held)(uint32_t)>
[[gnu::always_inline]] inline uint32_t code_at(const unsigned char *in, size_t left, size_t *len) {
    if (in[0] < 0x80) {
        *len = 1;
        return in[0];
    }
    bool cut = false;
    size_t illegal = 0;
    *len = utf8_sequence(in, left, &cut, &illegal);
    if (*len == 0) {
        return 0;
    }
    const uint32_t value = utf8_value(in, *len);
    return Held(value) ? 0 : Lookup(value);
}

// The bulk path of UTF-8 -> a variant: ASCII and the characters of its
// encode index (Lookup gives a code point's code, 0 for none), one at a time,
// before the engine's full step takes over. Held names the code points the
// full step must take although the index may have them. The full step also
// takes over at anything else, at a character that does not fit the room,
// and whenever escapes are being recognised.
template <uint32_t (*Lookup)(uint32_t), bool (*Held)(uint32_t)>
void utf8_to_variant(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + *inbytesleft;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    unsigned char *const out_end = out + *outbytesleft;
    // With eight bytes of input and of room, no character needs a test of
    // either: ASCII up to eight bytes at a time, then a run of characters,
    // those of three bytes read with one word.
    while (in_end - in >= 8 && out_end - out >= 8) {
        if (const size_t ascii = copy_ascii_prefix(in, out); ascii != 0) {
            in += ascii;
            out += ascii;
            continue;
        }
        do {
            size_t len = 3;
            uint32_t code = 0;
            if (const uint32_t value = three_byte_value(in); value != 0 && !Held(value)) {
                code = Lookup(value);
            } else {
                code = code_at<Lookup, Held>(in, 8, &len);
            }
            if (code == 0) {
                goto careful;
            }
            out = put_code(out, code);
            in += len;
        } while (in_end - in >= 8 && out_end - out >= 8 && in[0] >= 0x80);
    }
careful:
    while (in < in_end) {
        size_t len = 0;
        const uint32_t code = code_at<Lookup, Held>(in, static_cast<size_t>(in_end - in), &len);
        if (code == 0 || out_end - out < 1 + (code > 0xFF)) {
            break;
        }
        out = put_code(out, code);
        in += len;
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace variant_bulk

#endif
