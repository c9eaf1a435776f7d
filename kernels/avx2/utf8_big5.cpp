// The AVX2 UTF-8 kernels (compiled with -mavx2 -mpopcnt): 32 ASCII bytes at
// once; into BIG5 also runs of 8 three-byte characters (CJK text), checked
// against the fixed pattern of their lead bytes, shuffled into lanes and
// looked up with a gather; other characters one at a time.
#include "ascii_bytes.h"
#include "kernels/utf8_kernel.h"
#include "kernels/utf8_steps.h"

#include <immintrin.h>

namespace {

inline __m256i set1(int v) {
    return _mm256_set1_epi32(v);
}

// 8 three-byte characters of the table at `in` (24 bytes, 32 readable)
// written as their 16 bytes; false, with nothing written, when the bytes are
// anything else or a character is not one of the table's.
bool three_byte_run(const unsigned char *in, unsigned char *out, const big5_store_index_t &store) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    constexpr unsigned BYTES24 = 0xFFFFFF;
    constexpr unsigned LEADS = 0x249249;
    const auto lead3 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
        _mm256_and_si256(v, _mm256_set1_epi8(-16)), _mm256_set1_epi8(static_cast<char>(0xE0)))));
    const auto cont = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
        _mm256_and_si256(v, _mm256_set1_epi8(-64)), _mm256_set1_epi8(static_cast<char>(0x80)))));
    // E0 and ED may begin overlong forms or surrogates: left to the steps.
    const auto edge = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xE0))),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xED))))));
    if (((lead3 & BYTES24) ^ LEADS) | ((cont & BYTES24) ^ (BYTES24 & ~LEADS)) | (edge & LEADS)) {
        return false;
    }
    // Bytes 12 to 27 into the upper half, then each character's three bytes
    // into a lane: b0 | b1 << 8 | b2 << 16.
    const __m256i halves =
        _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    const __m256i w = _mm256_shuffle_epi8(
        halves, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    // The slot is the value with its bytes swapped: (b1 & 3) << 14 |
    // (b2 & 0x3F) << 8 | (b0 & 0x0F) << 4 | (b1 & 0x3F) >> 2.
    const __m256i hi = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(w, set1(0x0300)), 6),
                                       _mm256_and_si256(_mm256_srli_epi32(w, 8), set1(0x3F00)));
    const __m256i lo = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(w, set1(0x0F)), 4),
                                       _mm256_and_si256(_mm256_srli_epi32(w, 10), set1(0x0F)));
    const __m256i slot = _mm256_or_si256(hi, lo);
    // A 32-bit load reads the entry after the slot's too: U+FFFF's, the
    // last, is not loaded.
    const __m256i load = _mm256_xor_si256(_mm256_cmpeq_epi32(slot, set1(0xFFFF)), set1(-1));
    const __m256i entries = _mm256_mask_i32gather_epi32(
        set1(BIG5_STORE_FULL_STEP), reinterpret_cast<const int *>(store.entry), slot, load, 2);
    // Every entry a two-byte code: no special one, and the first byte's top bit set.
    const __m256i special =
        _mm256_cmpeq_epi32(_mm256_and_si256(entries, set1(0xFF00)), set1(0xFF00));
    const __m256i one_byte =
        _mm256_cmpeq_epi32(_mm256_and_si256(entries, set1(0x80)), _mm256_setzero_si256());
    if (_mm256_movemask_epi8(_mm256_or_si256(special, one_byte)) != 0) {
        return false;
    }
    const __m256i words =
        _mm256_packus_epi32(_mm256_and_si256(entries, set1(0xFFFF)), _mm256_setzero_si256());
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(words, 0x08)));
    return true;
}

// UTF-8 -> BIG5: ASCII blocks, runs of three-byte characters, and the
// characters one by one.
void run(kernel_cursor *c, const kernel_policy &policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    const unsigned char *const out_end = c->out_end;
    for (;;) {
        while (in_end - p.in >= ASCII_BYTES && out_end - p.out >= ASCII_BYTES) {
            if (ascii32(p.in, p.out, policy.nul_ends_block)) {
                p.in += ASCII_BYTES;
                p.out += ASCII_BYTES;
            } else if (three_byte_run(p.in, p.out, *policy.index)) {
                p.in += 24;
                p.out += 16;
            } else {
                break;
            }
        }
        if (p.in == in_end || !steps<utf8_big5_step>(p, in_end, out_end, policy, STEP_CHARS)) {
            break;
        }
    }
    give_back(p, c);
}

} // namespace

void utf8_big5_run_avx2(kernel_cursor *c, kernel_policy policy) {
    run(c, policy);
}
