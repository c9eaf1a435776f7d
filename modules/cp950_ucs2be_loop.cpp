// The bulk path of CP950 -> UCS-2BE: the BIG5 pair's baseline decoding
// blocks (ASCII blocks, runs of pairs, windows of mixed text, single
// characters) over CP950's decode index, which has the layout of BIG5's.
#include "cp950_ucs2be_pair.h"

#include "kernels/decode_blocks.h"

#include <algorithm>

// The full step takes over at anything else (the single bytes 0x80 and
// 0xFF, illegal input, a cut pair, NUL of a one-shot conversion), and
// whenever escapes are being recognised. The target's byte order is settled
// by the first full step.
void cp950_ucs2be_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft) {
    using namespace decode_blocks;
    const auto *word = static_cast<const byte_order_word *>(st->to_enc_udata);
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !word->endian_set || word->little_endian ||
        !word->bom_done) {
        return;
    }
    const bool nul_is_text = !st->via_iconvstr;
    const big5_decode_index_t &index = cp950_decode_index;
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + *inbytesleft;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    const unsigned char *const out_end = out + *outbytesleft;
    for (;;) {
        ascii_blocks(&in, in_end, &out, out_end, nul_is_text);
        pair_blocks(&in, in_end, &out, out_end, index);
        const unsigned char *const before = in;
        if (!mixed_windows(&in, in_end, &out, out_end, MIXED_WINDOWS, index)) {
            break;
        }
        if (in != before) {
            continue;
        }
        const size_t steps = std::min({STEP_CHARS, static_cast<size_t>(in_end - in) / 2,
                                       static_cast<size_t>(out_end - out) / UNIT});
        if (steps == 0 || !char_steps(&in, &out, steps, index)) {
            break; // the full step takes the last byte, or what stopped the steps
        }
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
