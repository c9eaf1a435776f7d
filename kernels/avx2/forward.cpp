// The AVX2 kernel (compiled with -mavx2 -mpopcnt): 32 ASCII units packed at
// once; otherwise blocks of 8 units whose entries are loaded into a vector
// and compacted with one byte shuffle. A shuffle's 16-byte store reaches past
// the block's output; the next store covers that, and at the end the bytes
// past the output are put back as they were.
#include "compact_lut.h"
#include "kernels/exact_units.h"

#include <immintrin.h>

namespace {

constexpr ptrdiff_t ASCII_UNITS = 32;
constexpr ptrdiff_t BLOCK_UNITS = 8;
constexpr ptrdiff_t STORE_BYTES = 16; // also the block's worst case
// The caller skips this kernel with less input or room than its smallest block.
static_assert(kernel_min_block_bytes[static_cast<int>(kernel_level::avx2)] <= 2 * BLOCK_UNITS &&
              kernel_min_block_bytes[static_cast<int>(kernel_level::avx2)] <= STORE_BYTES);

template <unit_order Order> inline bool starts_ascii(const unsigned char *in) {
    const int high = Order == unit_order::big ? 0 : 1;
    return in[high] == 0 && in[1 - high] < 0x80;
}

template <unit_order Order, bool NulEnds>
bool ascii32(const unsigned char *in, unsigned char *out) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32));
    const __m256i bits = _mm256_set1_epi16(static_cast<short>(ASCII_LANE_BITS<Order>));
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), bits)) {
        return false;
    }
    if (NulEnds) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i nul =
            _mm256_or_si256(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero));
        if (!_mm256_testz_si256(nul, nul)) {
            return false;
        }
    }
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(a, ASCII_LANE_SHIFT<Order>),
                                               _mm256_srli_epi16(b, ASCII_LANE_SHIFT<Order>));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute4x64_epi64(packed, 0xD8));
    return true;
}

// The bytes a 16-byte store is about to cover, kept so that those past the
// final output can be put back.
struct tail_guard {
    unsigned char *at = nullptr;
    __m128i old;

    void store(unsigned char *out, __m128i bytes) {
        old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
        at = out;
    }
    // A later store of all output bytes covered what reached past.
    void covered() { at = nullptr; }
    // Every compacted block writes at least 8 bytes, so the bytes kept in
    // `old` past the output were never an earlier store's overreach.
    void restore(unsigned char *out) const {
        if (at != nullptr && out < at + STORE_BYTES) {
            alignas(16) unsigned char bytes[STORE_BYTES];
            _mm_store_si128(reinterpret_cast<__m128i *>(bytes), old);
            memcpy(out, bytes + (out - at), static_cast<size_t>(at + STORE_BYTES - out));
        }
    }
};

template <unit_order Order>
inline __m128i entries8(const big5_store_index_t &store, const unsigned char *in) {
    const auto e = [&store, in](int k) {
        return static_cast<short>(store_entry<Order>(store, in + 2 * k));
    };
    return _mm_setr_epi16(e(0), e(1), e(2), e(3), e(4), e(5), e(6), e(7));
}

// One block of 8 units; false when it ended at a unit for the full step.
template <unit_order Order, bool NulEnds>
[[gnu::always_inline]] inline bool block8(kernel_position &p, kernel_policy policy,
                                          const big5_store_index_t &store, tail_guard *guard) {
    const __m128i v = entries8<Order>(store, p.in);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    // Bytes 0xFF: only the full-step entry has one in its low half, and only
    // it and a character the target lacks in the high half.
    const auto ff = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)));
    const unsigned special = ff & 0xAAAA;
    const bool full = (ff & 0x5555) != 0;
    const bool nul = NulEnds && _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0;
    // Only a unit for the full step ends the block early, or a character the
    // target lacks under a policy other than replacement; the block takes those it
    // replaces without a branch, which text with them here and there would
    // mispredict.
    if (full || nul || (special != 0 && policy.lacking != kernel_lacking::replace)) {
        p = exact_units<Order>(p, policy, BLOCK_UNITS);
        return p.whole;
    }
    // Replacement: the entry's low byte, and no second byte.
    p.non_identical += static_cast<unsigned>(__builtin_popcount(special));
    // Bit k: entry k's low byte has its top bit, so a second byte follows.
    const unsigned two =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(_mm_slli_epi16(v, 8), zero)));
    const __m128i pattern =
        _mm_load_si128(reinterpret_cast<const __m128i *>(compact_lut.shuffle[two]));
    guard->store(p.out, _mm_shuffle_epi8(v, pattern));
    p.out += BLOCK_UNITS + static_cast<unsigned>(__builtin_popcount(two));
    p.in += 2 * BLOCK_UNITS;
    return true;
}

template <unit_order Order, bool NulEnds> void run(kernel_cursor *c, kernel_policy policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    unsigned char *const out_end = c->out_end;
    const big5_store_index_t &store = *policy.index;
    tail_guard guard;
    // Two blocks a round while both fit, so that the bounds are checked once
    // for both; then single blocks.
    bool going = true;
    while (going && in_end - p.in >= 2 * ASCII_UNITS && out_end - p.out >= ASCII_UNITS) {
        if (starts_ascii<Order>(p.in) && ascii32<Order, NulEnds>(p.in, p.out)) {
            guard.covered();
            p.in += 2 * ASCII_UNITS;
            p.out += ASCII_UNITS;
            continue;
        }
        going = block8<Order, NulEnds>(p, policy, store, &guard) &&
                block8<Order, NulEnds>(p, policy, store, &guard);
    }
    while (going && in_end - p.in >= 2 * BLOCK_UNITS && out_end - p.out >= STORE_BYTES) {
        going = block8<Order, NulEnds>(p, policy, store, &guard);
    }
    guard.restore(p.out);
    give_back(p, c);
}

} // namespace

void kernel_run_avx2(kernel_cursor *c, kernel_policy policy) {
    constexpr unit_order BE = unit_order::big;
    policy.nul_ends_block ? run<BE, true>(c, policy) : run<BE, false>(c, policy);
}

void kernel_run_avx2_le(kernel_cursor *c, kernel_policy policy) {
    constexpr unit_order LE = unit_order::little;
    policy.nul_ends_block ? run<LE, true>(c, policy) : run<LE, false>(c, policy);
}
