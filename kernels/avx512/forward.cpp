// The AVX-512 kernel (compiled with -mavx512f -mavx512bw -mavx512vbmi2
// -mpopcnt): 32 units a block. ASCII blocks are narrowed in one step; other
// blocks have their 32 entries loaded into a vector, the bytes to keep
// compressed to the front (VBMI2) and written with a masked store, which
// touches no byte past the output. Characters the target lacks are replaced or
// dropped inside the block; a unit for the full step ends the block after the
// units before it.
#include "blocks.h"
#include "kernels/exact_units.h"

#include <immintrin.h>

namespace {

constexpr ptrdiff_t BLOCK_UNITS = 32;
constexpr ptrdiff_t BLOCK_ROOM = 2 * BLOCK_UNITS; // the worst case
// The caller skips this kernel with less input or room than its smallest block.
static_assert(kernel_min_block_bytes[static_cast<int>(kernel_level::avx512)] <= 2 * BLOCK_UNITS &&
              kernel_min_block_bytes[static_cast<int>(kernel_level::avx512)] <= BLOCK_ROOM);
constexpr uint64_t LOW_BYTES = 0x5555555555555555ULL;

template <unit_order Order>
inline __m512i entries32(const big5_store_index_t &store, const unsigned char *in) {
    // Scalar loads through a buffer measured faster here than two gathers.
    alignas(64) uint16_t e[BLOCK_UNITS];
    for (ptrdiff_t k = 0; k < BLOCK_UNITS; k += 4) {
        const uint64_t four = uint64_t{store_entry<Order>(store, in + 2 * k)} |
                              uint64_t{store_entry<Order>(store, in + 2 * k + 2)} << 16 |
                              uint64_t{store_entry<Order>(store, in + 2 * k + 4)} << 32 |
                              uint64_t{store_entry<Order>(store, in + 2 * k + 6)} << 48;
        memcpy(e + k, &four, sizeof four);
    }
    return _mm512_load_si512(e);
}

// The low bits up to (not including) bit n of a 32-bit mask.
inline uint32_t below(unsigned n) {
    return n >= 32 ? ~0U : (1U << n) - 1;
}

// One block that is not all ASCII; false when it ended at a unit for the
// full step.
template <unit_order Order, bool NulEnds>
bool block32(kernel_position &p, kernel_policy policy, const big5_store_index_t &store) {
    const __m512i v = entries32<Order>(store, p.in);
    const __mmask32 special =
        _mm512_cmpge_epu16_mask(v, _mm512_set1_epi16(static_cast<short>(BIG5_STORE_SPECIAL)));
    __mmask32 stop =
        _mm512_cmpeq_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(BIG5_STORE_FULL_STEP)));
    if (NulEnds) {
        stop |= _mm512_testn_epi16_mask(v, v);
    }
    __mmask32 lacking = special & ~stop;
    if (policy.lacking == kernel_lacking::full_step) {
        stop |= lacking;
    }
    const unsigned units = stop == 0 ? BLOCK_UNITS : static_cast<unsigned>(__builtin_ctz(stop));
    lacking &= below(units);
    // Low bytes are kept, high bytes where the low byte has its top bit, and
    // neither of a discarded character.
    uint64_t keep = LOW_BYTES | (_mm512_movepi8_mask(v) & LOW_BYTES) << 1;
    if (policy.lacking == kernel_lacking::discard) {
        keep &= ~_mm512_movepi8_mask(_mm512_movm_epi16(lacking));
    }
    keep &= below64(2 * units);
    const auto len = static_cast<unsigned>(__builtin_popcountll(keep));
    _mm512_mask_storeu_epi8(p.out, below64(len), _mm512_maskz_compress_epi8(keep, v));
    p.out += len;
    p.in += 2 * units;
    p.non_identical += static_cast<unsigned>(__builtin_popcount(lacking));
    return stop == 0;
}

template <unit_order Order, bool NulEnds> void run(kernel_cursor *c, kernel_policy policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    unsigned char *const out_end = c->out_end;
    const big5_store_index_t &store = *policy.index;
    const __m512i ascii_bits = _mm512_set1_epi16(static_cast<short>(ASCII_LANE_BITS<Order>));
    while (in_end - p.in >= 2 * BLOCK_UNITS && out_end - p.out >= BLOCK_ROOM) {
        const __m512i units = _mm512_loadu_si512(p.in);
        const bool ascii = _mm512_test_epi16_mask(units, ascii_bits) == 0 &&
                           (!NulEnds || _mm512_testn_epi16_mask(units, units) == 0);
        if (ascii) {
            // The zero-masked form: gcc 12 warns on the plain one's undefined operand.
            _mm256_storeu_si256(
                reinterpret_cast<__m256i *>(p.out),
                _mm512_maskz_cvtepi16_epi8(~__mmask32{0},
                                           _mm512_srli_epi16(units, ASCII_LANE_SHIFT<Order>)));
            p.in += 2 * BLOCK_UNITS;
            p.out += BLOCK_UNITS;
            continue;
        }
        if (!block32<Order, NulEnds>(p, policy, store)) {
            break;
        }
    }
    give_back(p, c);
}

} // namespace

void kernel_run_avx512(kernel_cursor *c, kernel_policy policy) {
    constexpr unit_order BE = unit_order::big;
    policy.nul_ends_block ? run<BE, true>(c, policy) : run<BE, false>(c, policy);
}

void kernel_run_avx512_le(kernel_cursor *c, kernel_policy policy) {
    constexpr unit_order LE = unit_order::little;
    policy.nul_ends_block ? run<LE, true>(c, policy) : run<LE, false>(c, policy);
}
