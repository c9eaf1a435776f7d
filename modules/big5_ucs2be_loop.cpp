// The bulk path of BIG5 -> UCS-2BE: ASCII, runs of two-byte characters and
// blocks of mixed text, before the engine's full step takes over.
#include "big5_ucs2be_pair.h"

#include "kernels/decode_blocks.h"
#include "kernels/decode_kernel.h"

#include <algorithm>

namespace {

using namespace decode_blocks;

// Blocks of mixed text as long as input and room allow, with the decoding
// kernel chosen for this CPU; false when they stopped at something the full
// step must take.
bool mixed_blocks(const unsigned char **inp, const unsigned char *in_end, unsigned char **outp,
                  const unsigned char *out_end) {
    decode_cursor c{*inp, in_end, *outp, const_cast<unsigned char *>(out_end)};
    const bool more = decode_kernel_active().run(&c);
    *inp = c.in;
    *outp = c.out;
    return more;
}

} // namespace

// ASCII and two-byte characters of the decode table in one go; the full step
// takes over at anything else, and whenever escapes are being recognised. The
// target's byte order is settled by the first full step.
void big5_ucs2be_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft) {
    const auto *word = static_cast<const byte_order_word *>(st->to_enc_udata);
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !word->endian_set || word->little_endian ||
        !word->bom_done) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    big5_ucs2be_plain(st, &in, in + *inbytesleft, &out, out + *outbytesleft);
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}

void big5_ucs2be_plain(conv_state *st, const unsigned char **inp, const unsigned char *in_end,
                       unsigned char **outp, const unsigned char *out_end) {
    const bool nul_is_text = !st->via_iconvstr;
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    for (;;) {
        ascii_blocks(&in, in_end, &out, out_end, nul_is_text);
        pair_blocks(&in, in_end, &out, out_end);
        if (!mixed_blocks(&in, in_end, &out, out_end)) {
            break;
        }
        const unsigned char *const before = in;
        if (!mixed_windows(&in, in_end, &out, out_end, MIXED_WINDOWS)) {
            break;
        }
        if (in != before) {
            continue;
        }
        const size_t steps = std::min({STEP_CHARS, static_cast<size_t>(in_end - in) / 2,
                                       static_cast<size_t>(out_end - out) / UNIT});
        if (steps == 0 || !char_steps(&in, &out, steps)) {
            break; // the full step takes the last byte, or what stopped the steps
        }
    }
    *inp = in;
    *outp = out;
}
