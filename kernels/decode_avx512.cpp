// The AVX-512 decoding kernel (compiled with -mavx512f -mavx512bw
// -mavx512vbmi2 -mpopcnt). A block of 64 bytes is split into its characters
// by bit masks; each half's characters have their two-byte keys compressed to
// the front of a vector (VBMI2), their index entries fetched with scalar
// loads, and are written with one masked store, which touches no byte past
// them. Blocks of ASCII without NUL are widened in one step.
#include "big5_decode_index_data.h"
#include "decode_kernel.h"

#include <immintrin.h>

#include <cstring>

namespace {

inline uint32_t below(unsigned n) {
    return n >= 32 ? ~0U : (1U << n) - 1;
}

constexpr int HALF = 32; // bytes of a half block, and lanes of its keys

// The bytes of in[0..31] as 16-bit lanes.
inline __m512i keys_of_ascii(const unsigned char *in) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)));
}

// The 16-bit key (b0 << 8 | b1) of every byte place of in[0..31].
inline __m512i keys_of(const unsigned char *in) {
    return _mm512_or_si512(_mm512_slli_epi16(keys_of_ascii(in), 8), keys_of_ascii(in + 1));
}

// Four index entries by keys[0..3], as four lanes.
inline uint64_t four_entries(const uint16_t *keys) {
    const uint16_t *const index = big5_decode_index.stored;
    return uint64_t{index[keys[0]]} | uint64_t{index[keys[1]]} << 16 |
           uint64_t{index[keys[2]]} << 32 | uint64_t{index[keys[3]]} << 48;
}

// The index entries of 32 keys, built in registers (a vector stored in
// parts and loaded whole would wait for the parts). Scalar loads measured
// faster here than gathers. The lanes past a half's keys hold the key 0,
// whose entry is 0.
inline __m512i entries_of(__m512i keys) {
    alignas(64) uint16_t k[HALF];
    _mm512_store_si512(k, keys);
    const auto q = [&k](int i) { return static_cast<long long>(four_entries(k + 4 * i)); };
    return _mm512_set_epi64(q(7), q(6), q(5), q(4), q(3), q(2), q(1), q(0));
}

// The characters that begin in one half (bits of `starts`, 16 or more),
// written with one masked store; false when one of them is for the full
// step, with `in` at it and `out` past the ones before it.
inline bool half_block(const unsigned char **in, const unsigned char *half, uint32_t starts,
                       unsigned char **out) {
    const auto n = static_cast<unsigned>(__builtin_popcount(starts));
    const __m512i keys = _mm512_maskz_compress_epi16(starts, keys_of(half));
    const __m512i units = entries_of(keys);
    const uint32_t stop = _mm512_testn_epi16_mask(units, units) & below(n);
    const unsigned done = stop == 0 ? n : static_cast<unsigned>(__builtin_ctz(stop));
    _mm512_mask_storeu_epi16(*out, below(done), units);
    *out += 2 * done;
    if (stop == 0) {
        return true;
    }
    for (unsigned i = 0; i < done; ++i) {
        starts &= starts - 1;
    }
    *in = half + __builtin_ctz(starts);
    return false;
}

// One block that begins with a character; false when it stopped.
inline bool block(const unsigned char **in, unsigned char **out) {
    const unsigned char *const b = *in;
    const __m512i bytes = _mm512_loadu_si512(b);
    const uint64_t high = _mm512_movepi8_mask(bytes);
    if (high == 0 && _mm512_testn_epi8_mask(bytes, bytes) == 0) {
        // 00 nn as a little-endian word is nn << 8.
        _mm512_storeu_si512(*out, _mm512_slli_epi16(keys_of_ascii(b), 8));
        _mm512_storeu_si512(*out + 64, _mm512_slli_epi16(keys_of_ascii(b + HALF), 8));
        *in = b + DECODE_BLOCK;
        *out += DECODE_BLOCK_ROOM;
        return true;
    }
    const uint64_t leads = decode_lead_bytes(high);
    const uint64_t starts = ~(leads << 1);
    if (!half_block(in, b, static_cast<uint32_t>(starts), out) ||
        !half_block(in, b + HALF, static_cast<uint32_t>(starts >> 32), out)) {
        return false;
    }
    *in = b + DECODE_BLOCK + static_cast<ptrdiff_t>(leads >> 63);
    return true;
}

} // namespace

bool decode_run_avx512(decode_cursor *c) {
    const unsigned char *in = c->in;
    unsigned char *out = c->out;
    bool more = true;
    while (more && c->in_end - in > DECODE_BLOCK && c->out_end - out >= DECODE_BLOCK_ROOM) {
        more = block(&in, &out);
    }
    c->in = in;
    c->out = out;
    return more;
}
