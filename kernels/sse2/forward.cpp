// The baseline x86-64 kernel: 16 ASCII units at once with SSE2, otherwise
// blocks of 8 units whose entries are checked together in a scalar register
// and stored two bytes each, the output advanced by each entry's length.
#include "kernels/exact_units.h"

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
template <unit_order Order, bool NulEnds>
bool ascii16(const unsigned char *in, unsigned char *out) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    const __m128i bits = _mm_set1_epi16(static_cast<short>(ASCII_LANE_BITS<Order>));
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
                     _mm_packus_epi16(_mm_srli_epi16(a, ASCII_LANE_SHIFT<Order>),
                                      _mm_srli_epi16(b, ASCII_LANE_SHIFT<Order>)));
    return true;
}

// The 8 entries of a block. SSE2 has no gather and no byte shuffle, and
// moving 8 entries into a vector costs more than checking them in scalar
// registers, so the block is scalar throughout.
struct entries8_t {
    uint32_t e[BLOCK_UNITS];
};

template <unit_order Order>
[[gnu::always_inline]] inline entries8_t entries8(const big5_store_index_t &store,
                                                  const unsigned char *in) {
    entries8_t b;
    for (int k = 0; k < BLOCK_UNITS; ++k) {
        b.e[k] = store_entry<Order>(store, in + 2 * k);
    }
    return b;
}

// An entry of 0xFF00 and above (a character the target lacks, or the full step)
// carries into bit 16 when 0x100 is added; with NulEnds, a NUL entry borrows
// into it when 1 is taken away. The low byte stays as it was, so the OR of
// the results also tells whether any entry has two bytes (bit 7).
constexpr uint32_t SPECIAL_BIT = 0x10000;
constexpr uint32_t TWO_BYTES_BIT = 0x80;

template <bool NulEnds> [[gnu::always_inline]] inline uint32_t marks8(const entries8_t &b) {
    uint32_t marks = 0;
    for (int k = 0; k < BLOCK_UNITS; ++k) {
        const uint32_t e = b.e[k];
        marks |= e + 0x100;
        if (NulEnds) {
            marks |= e - 1;
        }
    }
    return marks;
}

// A block of 8 entries of one or two bytes each, without a branch on the mix
// (in text that mixes them it would be mispredicted): every entry is stored
// as two bytes and the output advanced by its length, a one-byte entry's
// second byte covered by the next entry.
[[gnu::always_inline]] inline void store_mixed8(const entries8_t &b, unsigned char *&out) {
    unsigned char *o = out;
    for (int k = 0; k + 1 < BLOCK_UNITS; ++k) {
        const auto e = static_cast<uint16_t>(b.e[k]);
        memcpy(o, &e, 2);
        o += 1 + (e >> 7 & 1);
    }
    // The last entry's second byte goes past the output, into `spare`, when
    // it has none: a choice of address, not a branch or a load.
    const uint32_t last = b.e[BLOCK_UNITS - 1];
    unsigned char spare;
    o[0] = static_cast<unsigned char>(last);
    *(last & 0x80 ? o + 1 : &spare) = static_cast<unsigned char>(last >> 8);
    out = o + 1 + (last >> 7 & 1);
}

// Characters the target lacks in a block, for the replacement policy.
inline unsigned lacking8(const entries8_t &b) {
    unsigned n = 0;
    for (int k = 0; k < BLOCK_UNITS; ++k) {
        n += b.e[k] >= BIG5_STORE_SPECIAL;
    }
    return n;
}

// Whether a block has an entry `entry`, off the fast path.
inline bool any_entry8(const entries8_t &b, uint32_t entry) {
    bool any = false;
    for (int k = 0; k < BLOCK_UNITS; ++k) {
        any |= b.e[k] == entry;
    }
    return any;
}

// A block stored with its characters the target lacks replaced: where the output
// ends and how many were replaced; `out` is null when the block needs the
// full step instead. Small enough to come back in two registers.
struct replaced_t {
    unsigned char *out;
    size_t lacking;
};

// A block with an entry of 0xFF00 and above, or with NulEnds a NUL: under
// replacement, with nothing else special, its characters the target lacks are
// replaced and counted and the block stored whole. Out of line, so that the
// registers it needs do not crowd the fast path; it looks the entries up
// again, and takes the policy (the index among it) from memory.
template <unit_order Order, bool NulEnds>
[[gnu::noinline]] replaced_t replace_lacking8(const unsigned char *in, unsigned char *out,
                                              const kernel_policy &policy) {
    if (policy.lacking != kernel_lacking::replace) {
        return {nullptr, 0};
    }
    const entries8_t b = entries8<Order>(*policy.index, in);
    if (any_entry8(b, BIG5_STORE_FULL_STEP) || (NulEnds && any_entry8(b, 0))) {
        return {nullptr, 0};
    }
    // The replacement is the entry's low byte, one byte long.
    store_mixed8(b, out);
    return {out, lacking8(b)};
}

// One block of 8 units; false when it ended at a unit for the full step.
// `twos` has TWO_BYTES_BIT when an entry had two bytes (always after a
// special block).
template <unit_order Order, bool NulEnds>
[[gnu::always_inline]] inline bool block8(kernel_position &p, const kernel_policy &policy,
                                          const big5_store_index_t &store, uint32_t &twos) {
    const entries8_t b = entries8<Order>(store, p.in);
    const uint32_t marks = marks8<NulEnds>(b);
    if (marks & SPECIAL_BIT) [[unlikely]] {
        twos = TWO_BYTES_BIT;
        const replaced_t r = replace_lacking8<Order, NulEnds>(p.in, p.out, policy);
        if (r.out == nullptr) {
            p = exact_units<Order>(p, policy, BLOCK_UNITS);
            return p.whole;
        }
        p.out = r.out;
        p.non_identical += r.lacking;
        p.in += 2 * BLOCK_UNITS;
        return true;
    }
    twos = marks;
    store_mixed8(b, p.out);
    p.in += 2 * BLOCK_UNITS;
    return true;
}

template <unit_order Order, bool NulEnds> void run(kernel_cursor *c, kernel_policy policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    unsigned char *const out_end = c->out_end;
    const big5_store_index_t &store = *policy.index;
    // Two blocks a round while both fit, so that the bounds are checked once
    // for both; then single blocks. 16 ASCII units at once are tried only
    // after a round of single bytes: in text that mixes ASCII with other
    // characters, trying wherever ASCII begins would mostly fail, and the
    // branch be mispredicted.
    bool going = true;
    bool ascii = true;
    while (going && in_end - p.in >= 4 * BLOCK_UNITS && out_end - p.out >= 2 * BLOCK_ROOM) {
        if (ascii && ascii16<Order, NulEnds>(p.in, p.out)) {
            p.in += 2 * ASCII_UNITS;
            p.out += ASCII_UNITS;
            continue;
        }
        uint32_t first = 0;
        uint32_t second = 0;
        going = block8<Order, NulEnds>(p, policy, store, first) &&
                block8<Order, NulEnds>(p, policy, store, second);
        ascii = ((first | second) & TWO_BYTES_BIT) == 0;
    }
    uint32_t twos = 0;
    while (going && in_end - p.in >= 2 * BLOCK_UNITS && out_end - p.out >= BLOCK_ROOM) {
        going = block8<Order, NulEnds>(p, policy, store, twos);
    }
    give_back(p, c);
}

} // namespace

void kernel_run_sse2(kernel_cursor *c, kernel_policy policy) {
    constexpr unit_order BE = unit_order::big;
    policy.nul_ends_block ? run<BE, true>(c, policy) : run<BE, false>(c, policy);
}

void kernel_run_sse2_le(kernel_cursor *c, kernel_policy policy) {
    constexpr unit_order LE = unit_order::little;
    policy.nul_ends_block ? run<LE, true>(c, policy) : run<LE, false>(c, policy);
}
