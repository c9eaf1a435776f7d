// The storage of big5_decode_index (see big5_decode_index.h), apart from its
// inline functions, so that a kernel compiled for another instruction set can
// read it without a copy of them.
#ifndef BIG5_DECODE_INDEX_DATA_H
#define BIG5_DECODE_INDEX_DATA_H

#include <cstddef>
#include <cstdint>

constexpr size_t BIG5_DECODE_INDEX_SIZE = 0x10000;

struct big5_decode_index_t {
    uint16_t stored[BIG5_DECODE_INDEX_SIZE]; // by b0 * 256 + b1, UCS-2BE bytes
};

extern const big5_decode_index_t big5_decode_index;

#endif
