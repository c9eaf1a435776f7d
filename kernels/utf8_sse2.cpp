// The baseline UTF-8 kernels: 16 ASCII bytes at once with SSE2, other
// characters one at a time. SSE2 has no byte shuffle, which the wider
// levels use to take multi-byte characters several at a time.
#include "utf8_kernel.h"
#include "utf8_steps.h"

#include <emmintrin.h>

namespace {

constexpr ptrdiff_t ASCII_BYTES = 16;
// Characters taken one by one before ASCII blocks are tried again: in text
// that mixes ASCII with other characters, trying at every ASCII byte would
// mostly fail.
constexpr int STEP_CHARS = 16;

// 16 ASCII bytes (NUL among them only when it is text) copied; false, with
// nothing written, when a byte is something else.
bool ascii16(const unsigned char *in, unsigned char *out, bool nul_ends) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    int other = _mm_movemask_epi8(bytes);
    if (nul_ends) {
        other |= _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    }
    if (other != 0) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    return true;
}

template <auto Step, typename Policy> void run(kernel_cursor *c, const Policy &policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    const unsigned char *const out_end = c->out_end;
    for (;;) {
        while (in_end - p.in >= ASCII_BYTES && out_end - p.out >= ASCII_BYTES &&
               ascii16(p.in, p.out, policy.nul_ends_block)) {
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

void utf8_big5_run_sse2(kernel_cursor *c, kernel_policy policy) {
    run<utf8_big5_step>(c, policy);
}
