// The AVX2 UTF-8 kernels (compiled with -mavx2 -mpopcnt): 32 ASCII bytes at
// once, other characters one at a time.
#include "utf8_kernel.h"
#include "utf8_steps.h"

#include <immintrin.h>

namespace {

constexpr ptrdiff_t ASCII_BYTES = 32;
// Characters taken one by one before ASCII blocks are tried again.
constexpr int STEP_CHARS = 32;

// 32 ASCII bytes (NUL among them only when it is text) copied; false, with
// nothing written, when a byte is something else.
bool ascii32(const unsigned char *in, unsigned char *out, bool nul_ends) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    unsigned other = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
    if (nul_ends) {
        other |= static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
    }
    if (other != 0) {
        return false;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), bytes);
    return true;
}

template <bool (*Step)(kernel_position &, const unsigned char *, const unsigned char *,
                       const kernel_policy &)>
void run(kernel_cursor *c, kernel_policy policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    const unsigned char *const out_end = c->out_end;
    for (;;) {
        while (in_end - p.in >= ASCII_BYTES && out_end - p.out >= ASCII_BYTES &&
               ascii32(p.in, p.out, policy.nul_ends_block)) {
            p.in += ASCII_BYTES;
            p.out += ASCII_BYTES;
        }
        if (p.in == in_end || !steps<Step>(p, in_end, out_end, policy, STEP_CHARS)) {
            break;
        }
    }
    give_back(p, c);
}

} // namespace

void utf8_big5_run_avx2(kernel_cursor *c, kernel_policy policy) {
    run<utf8_big5_step>(c, policy);
}
