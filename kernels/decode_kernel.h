// The kernels of the decoding pairs' bulk paths (BIG5 or CP950 into UCS-2BE).
// A kernel decodes from c->in through c->index (big5_decode_index or a
// variant's table of the same layout): whole 64-byte blocks while a block
// and one more byte of input are there and the block's worst case (128
// bytes) fits in the room, ASCII and runs of pairs among them, then
// eight-byte windows while nine bytes of input and sixteen of room are
// there. It ends early at a character the full step must take (NUL, illegal
// input, a pair without a character), after the characters before it; what
// is left (the tail, or that character) goes back to the caller. It counts
// only whole characters and writes nothing past c->out_end (bytes within the
// room past the characters it counts may be scratch). One per
// instruction-set level (kernel_level.h).
#ifndef KERNELS_DECODE_KERNEL_H
#define KERNELS_DECODE_KERNEL_H

#include "big5_decode_index_data.h"
#include "bulk_kernel.h"

#include <cstddef>
#include <cstdint>

struct decode_cursor {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
    const big5_decode_index_t *index;
};

constexpr ptrdiff_t DECODE_BLOCK = 64;       // input bytes of a block
constexpr ptrdiff_t DECODE_BLOCK_ROOM = 128; // its worst case of output

// Which bytes of a block begin a two-byte character, from which of them are
// 0x80 or above (bit i for byte i), for a block that begins with a character:
// within each run of such bytes the lead bytes are those at an even distance
// from the run's first byte. Adding the runs' first bits at even places
// carries through (clears) exactly the runs that begin there. Internal to
// each source: a copy compiled for a newer CPU must not be the one kept.
static constexpr uint64_t decode_lead_bytes(uint64_t high) {
    constexpr uint64_t EVEN = 0x5555555555555555ULL;
    const uint64_t firsts = high & ~(high << 1);
    const uint64_t even_runs = high & ~(high + (firsts & EVEN));
    return (even_runs & EVEN) | (high & ~even_runs & ~EVEN);
}

// A decoding kernel: false when it stopped at a character for the full step.
using decode_fn = bool (*)(decode_cursor *c);

using decode_kernel = level_kernel<decode_fn>;

// Baseline: sixteen ASCII bytes and eight pairs at once, and in a block of
// mixed text each character one load of the index at a place the block's
// bit masks give.
bool decode_run_sse2(decode_cursor *c);
// AVX2: 64 ASCII bytes and 32 pairs at once; in a block of mixed text the
// characters' keys put side by side with byte shuffles and only the pairs'
// entries gathered.
bool decode_run_avx2(decode_cursor *c);
// AVX-512 BW and VBMI2, with BMI2: the keys of a block's characters and of
// its pairs compressed together, only the pairs' entries loaded, the ASCII
// units expanded around them and written with a masked store.
bool decode_run_avx512(decode_cursor *c);

// The kernels by level (tables/decode.cpp).
extern const decode_kernel decode_kernel_table[KERNEL_LEVELS];
// The kernel conversions use, and its level.
inline const decode_kernel &decode_kernel_active() {
    return kernel_in_use(decode_kernel_table);
}
inline kernel_level decode_kernel_in_use() {
    return decode_kernel_active().level;
}

#endif
