// The AVX-512 UTF-8 kernels (compiled with -mavx512f -mavx512bw
// -mavx512vbmi2 -mpopcnt): 64 ASCII bytes at
// once, other characters one at a time.
#include "utf8_kernel.h"
#include "utf8_steps.h"

#include <immintrin.h>

namespace {

constexpr ptrdiff_t ASCII_BYTES = 64;
// Characters taken one by one before ASCII blocks are tried again.
constexpr int STEP_CHARS = 64;

// 32 ASCII bytes (NUL among them only when it is text) copied; false, with
// nothing written, when a byte is something else.
bool ascii64(const unsigned char *in, unsigned char *out, bool nul_ends) {
    const __m512i bytes = _mm512_loadu_si512(in);
    __mmask64 other = _mm512_movepi8_mask(bytes);
    if (nul_ends) {
        other |= _mm512_testn_epi8_mask(bytes, bytes);
    }
    if (other != 0) {
        return false;
    }
    _mm512_storeu_si512(out, bytes);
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
               ascii64(p.in, p.out, policy.nul_ends_block)) {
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

void utf8_big5_run_avx512(kernel_cursor *c, kernel_policy policy) {
    run<utf8_big5_step>(c, policy);
}

void big5_utf8_run_avx512(kernel_cursor *c, kernel_policy policy) {
    run<big5_utf8_step>(c, policy);
}
