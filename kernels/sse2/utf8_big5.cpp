// The baseline UTF-8 kernels: 16 ASCII bytes at once with SSE2, other
// characters one at a time. SSE2 has no byte shuffle, which the wider
// levels use to take multi-byte characters several at a time.
#include "ascii_bytes.h"
#include "kernels/utf8_kernel.h"
#include "kernels/utf8_steps.h"

namespace {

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
