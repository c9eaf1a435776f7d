// The baseline decoding kernel: 64-byte blocks of ASCII (sixteen bytes at
// once), of pairs (eight at once) or of mixed text, whose lead bytes come
// from the bit mask of the bytes of 0x80 or above (SSE2), each character one
// load of the index at a place the masks give; then eight-byte windows.
#include "kernels/decode_blocks.h"
#include "kernels/decode_kernel.h"

#include <cstring>

#include <emmintrin.h> // SSE2, part of the x86-64 baseline

namespace {

using decode_blocks::UNIT;

constexpr ptrdiff_t MIXED_BLOCK = DECODE_BLOCK;

uint64_t high_bytes(const unsigned char *in) {
    uint64_t high = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * i));
        high |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(bytes))) << (16 * i);
    }
    return high;
}

// The character at the lowest bit of `starts`, which is then cleared, into
// `out`; false, with nothing written, when the full step must take it.
inline bool next_char(const big5_decode_index_t &index, const unsigned char *in, uint64_t *starts,
                      unsigned char *out) {
    const unsigned char *const c = in + __builtin_ctzll(*starts);
    *starts &= *starts - 1;
    const uint16_t stored = decode_blocks::stored_at(index, c);
    memcpy(out, &stored, sizeof stored);
    return stored != 0;
}

// A block of 64 bytes holds at least this many characters.
constexpr int MIXED_BLOCK_LEAST_CHARS = MIXED_BLOCK / 2;

// The characters that begin within 64 bytes of mixed text, each found with
// one load of the index at a place the block's bit masks give, so that no
// character waits for the length of the one before it. The first 32 are
// taken in a loop of fixed length, the rest one by one. Reads 65 bytes and
// writes at most 128, which the caller makes sure there are (a character
// that stops the block has its two bytes stored, not counted). False when it
// stopped at something the full step must take, after the characters before it.
bool mixed_block(const unsigned char **inp, unsigned char **outp,
                 const big5_decode_index_t &index) {
    const unsigned char *const in = *inp;
    unsigned char *out = *outp;
    const uint64_t leads = decode_lead_bytes(high_bytes(in));
    const uint64_t all_starts = ~(leads << 1);
    uint64_t starts = all_starts;
    bool more = true;
    for (int i = 0; more && i < MIXED_BLOCK_LEAST_CHARS; i += 4, out += 4 * UNIT) {
        more = next_char(index, in, &starts, out) && next_char(index, in, &starts, out + UNIT) &&
               next_char(index, in, &starts, out + 2 * UNIT) &&
               next_char(index, in, &starts, out + 3 * UNIT);
    }
    for (; more && starts != 0; out += UNIT) {
        more = next_char(index, in, &starts, out);
    }
    if (!more) {
        // The character whose bit was cleared last stopped the block.
        const uint64_t taken = all_starts & ~starts;
        const uint64_t before = taken & ~(uint64_t{1} << (63 - __builtin_clzll(taken)));
        *inp = in + (63 - __builtin_clzll(taken));
        *outp += static_cast<size_t>(__builtin_popcountll(before)) * UNIT;
        return false;
    }
    *inp = in + MIXED_BLOCK + static_cast<ptrdiff_t>(leads >> 63);
    *outp = out;
    return true;
}

constexpr ptrdiff_t QUARTER = MIXED_BLOCK / 4;

// A block of 64 bytes as four blocks of sixteen ASCII bytes; false, with
// nothing counted, when it is not such.
bool ascii_quarters(const unsigned char *in, unsigned char *out) {
    for (int i = 0; i < 4; ++i) {
        if (!decode_blocks::ascii_block(in + i * QUARTER, out + i * QUARTER * UNIT)) {
            return false;
        }
    }
    return true;
}

// A block of 64 bytes as four blocks of eight pairs; false, with nothing
// counted, when it is not such.
bool pair_quarters(const unsigned char *in, unsigned char *out, const big5_decode_index_t &index) {
    for (int i = 0; i < 4; ++i) {
        if (!decode_blocks::pair_block(in + i * QUARTER, out + i * QUARTER, index)) {
            return false;
        }
    }
    return true;
}

// One block of 64 bytes: ASCII, pairs, or mixed text; false where it
// stopped at a character for the full step.
bool block(const big5_decode_index_t &index, const unsigned char **in, unsigned char **out) {
    if (ascii_quarters(*in, *out)) {
        *in += MIXED_BLOCK;
        *out += MIXED_BLOCK * UNIT;
        return true;
    }
    if (pair_quarters(*in, *out, index)) {
        *in += MIXED_BLOCK;
        *out += MIXED_BLOCK;
        return true;
    }
    return mixed_block(in, out, index);
}

} // namespace

bool decode_run_sse2(decode_cursor *c) {
    return decode_blocks::run_blocks<block>(c);
}
