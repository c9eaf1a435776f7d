// The baseline x86-64 kernel: 16 ASCII units at once with SSE2, otherwise
// blocks of 8 units whose entries are checked in a vector and stored two
// bytes each at the offsets a table gives for their mix of lengths.
#include "exact_units.h"

#include <emmintrin.h>

namespace {

constexpr ptrdiff_t ASCII_UNITS = 16;
constexpr ptrdiff_t BLOCK_UNITS = 8;
constexpr ptrdiff_t BLOCK_ROOM = 2 * BLOCK_UNITS; // the worst case
// The caller skips this kernel with less input or room than its smallest block.
static_assert(kernel_min_block_bytes[static_cast<int>(kernel_level::sse2)] <= 2 * BLOCK_UNITS &&
              kernel_min_block_bytes[static_cast<int>(kernel_level::sse2)] <= BLOCK_ROOM);

// 16 ASCII units (NUL among them only when it is text) packed to 16 bytes;
// false, with nothing written, when a unit is something else.
template <bool NulEnds> bool ascii16(const unsigned char *in, unsigned char *out) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    // A unit 00 nn seen as a little-endian lane is nn << 8.
    const __m128i bits = _mm_set1_epi16(static_cast<short>(0x80FF));
    const __m128i zero = _mm_setzero_si128();
    const __m128i other = _mm_and_si128(_mm_or_si128(a, b), bits);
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

// The 8 entries of a block, in a vector for the checks and in e[] for the
// stores (extracting them from the vector again costs more).
struct entries8_t {
    uint32_t e[BLOCK_UNITS];
    __m128i v;
};

[[gnu::always_inline]] inline entries8_t entries8(const unsigned char *in) {
    entries8_t b;
    for (int k = 0; k < BLOCK_UNITS; ++k) {
        b.e[k] = store_entry(in + 2 * k);
    }
    b.v = _mm_cvtsi32_si128(static_cast<int>(b.e[0]));
    b.v = _mm_insert_epi16(b.v, static_cast<int>(b.e[1]), 1);
    b.v = _mm_insert_epi16(b.v, static_cast<int>(b.e[2]), 2);
    b.v = _mm_insert_epi16(b.v, static_cast<int>(b.e[3]), 3);
    b.v = _mm_insert_epi16(b.v, static_cast<int>(b.e[4]), 4);
    b.v = _mm_insert_epi16(b.v, static_cast<int>(b.e[5]), 5);
    b.v = _mm_insert_epi16(b.v, static_cast<int>(b.e[6]), 6);
    b.v = _mm_insert_epi16(b.v, static_cast<int>(b.e[7]), 7);
    return b;
}

// Without the POPCNT instruction of later CPUs.
inline unsigned bits_set(unsigned x) {
    x = x - (x >> 1 & 0x5555);
    x = (x & 0x3333) + (x >> 2 & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return (x + (x >> 8)) & 0x1F;
}

// Where each of 8 entries goes, for a mask whose bit k says that entry k has
// two bytes: offset[k] from the start of the block's output, and its length.
struct placement_lut_t {
    uint8_t offset[256][BLOCK_UNITS];
    uint8_t length[256];
};

consteval placement_lut_t make_placement_lut() {
    placement_lut_t lut{};
    for (int mask = 0; mask < 256; ++mask) {
        int at = 0;
        for (int k = 0; k < BLOCK_UNITS; ++k) {
            lut.offset[mask][k] = static_cast<uint8_t>(at);
            at += 1 + (mask >> k & 1);
        }
        lut.length[mask] = static_cast<uint8_t>(at);
    }
    return lut;
}

constinit const placement_lut_t placement_lut = make_placement_lut();

// A block of 8 entries of one or two bytes each, without a branch on the mix
// (in text that mixes them it would be mispredicted): every entry is stored
// as two bytes at its own offset, a one-byte entry's second byte covered by
// the next entry.
// Returns the mask of the entries with two bytes.
[[gnu::always_inline]] inline unsigned store_mixed8(const entries8_t &b, unsigned char *&out) {
    const __m128i v = b.v;
    // Bit k: entry k's low byte has its top bit, so a second byte follows.
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_slli_epi16(v, 8), _mm_setzero_si128())));
    const uint8_t *const offset = placement_lut.offset[mask];
    const unsigned len = placement_lut.length[mask];
    for (int k = 0; k + 1 < BLOCK_UNITS; ++k) {
        const auto two = static_cast<uint16_t>(b.e[k]);
        memcpy(out + offset[k], &two, 2);
    }
    // The last entry's second byte goes past the output, into `spare`, when
    // it has none: a choice of address, not a branch or a load.
    const uint32_t last = b.e[BLOCK_UNITS - 1];
    unsigned char spare;
    unsigned char *const at = out + offset[BLOCK_UNITS - 1];
    at[0] = static_cast<unsigned char>(last);
    *(last & 0x80 ? at + 1 : &spare) = static_cast<unsigned char>(last >> 8);
    out += len;
    return mask;
}

// One block of 8 units; false when it ended at a unit for the full step.
// `twos` tells which entries had two bytes (all when the block ended early).
template <bool NulEnds>
[[gnu::always_inline]] inline bool block8(kernel_position &p, kernel_policy policy,
                                          unsigned &twos) {
    twos = 0xFF;
    const entries8_t b = entries8(p.in);
    const __m128i v = b.v;
    // High byte 0xFF: a character BIG5 lacks, or the full step.
    const unsigned special =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1)))) & 0xAAAA;
    const bool nul = NulEnds && _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) != 0;
    if (special != 0 || nul) {
        const bool full = _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi8(-1))) != 0;
        if (full || nul || policy.lacking != kernel_lacking::replace) {
            p = exact_units(p, policy, BLOCK_UNITS);
            return p.whole;
        }
        // Replacement: the entry's low byte, one byte long, and counted.
        p.non_identical += bits_set(special);
    }
    twos = store_mixed8(b, p.out);
    p.in += 2 * BLOCK_UNITS;
    return true;
}

template <bool NulEnds> void run(kernel_cursor *c, kernel_policy policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    unsigned char *const out_end = c->out_end;
    // Two blocks a round while both fit, so that the bounds are checked once
    // for both; then single blocks. 16 ASCII units at once are tried only
    // after a round of single bytes: in text that mixes ASCII with other
    // characters, trying wherever ASCII begins would mostly fail, and the
    // branch be mispredicted.
    bool going = true;
    bool ascii = true;
    while (going && in_end - p.in >= 4 * BLOCK_UNITS && out_end - p.out >= 2 * BLOCK_ROOM) {
        if (ascii && ascii16<NulEnds>(p.in, p.out)) {
            p.in += 2 * ASCII_UNITS;
            p.out += ASCII_UNITS;
            continue;
        }
        unsigned first = 0;
        unsigned second = 0;
        going = block8<NulEnds>(p, policy, first) && block8<NulEnds>(p, policy, second);
        ascii = (first | second) == 0;
    }
    unsigned twos = 0;
    while (going && in_end - p.in >= 2 * BLOCK_UNITS && out_end - p.out >= BLOCK_ROOM) {
        going = block8<NulEnds>(p, policy, twos);
    }
    c->in = p.in;
    c->out = p.out;
    c->non_identical += p.non_identical;
}

} // namespace

void kernel_run_sse2(kernel_cursor *c, kernel_policy policy) {
    if (policy.nul_ends_block) {
        run<true>(c, policy);
    } else {
        run<false>(c, policy);
    }
}
