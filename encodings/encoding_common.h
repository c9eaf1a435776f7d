// Packing of a character's bytes into an inc and back, most significant
// byte first.
#ifndef ENCODING_COMMON_H
#define ENCODING_COMMON_H

#include "icv/icv_assert.h"
#include "icv/icv_types.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint32_t mb_to_inc(const unsigned char *mb, size_t len) {
    ICV_ASSERT(len <= 4);
    uint32_t inc = 0;
    for (size_t i = 0; i < len; ++i) {
        inc = inc * 256 + mb[i];
    }
    return inc;
}

// Unpacks an inc into mb (room for 4 bytes), leading zero bytes dropped; the
// inc 0 gives the single byte 0x00. Returns the number of bytes.
inline size_t inc_to_mb(uint32_t inc, unsigned char *mb) {
    size_t len = 4;
    if ((inc & 0xFF000000u) == 0) {
        len = (inc & 0x00FF0000u) != 0 ? 3 : (inc & 0x0000FF00u) != 0 ? 2 : 1;
    }
    for (size_t i = 0; i < len; ++i) {
        mb[i] = static_cast<unsigned char>(inc >> (8 * (len - 1 - i)));
    }
    return len;
}

// Writes an inc as its packed bytes, the writer of the BIG5 family (BIG5,
// CP950, BIG5-HKSCS); 0 with status E2BIG when they do not fit.
inline int output_packed_char(conv_state *st, uint32_t inc, unsigned char *out,
                              size_t outbytesleft) {
    unsigned char mb[4];
    const size_t len = inc_to_mb(inc, mb);
    if (outbytesleft < len) {
        st->status = E2BIG;
        return 0;
    }
    memcpy(out, mb, len);
    return static_cast<int>(len);
}

#endif
