// The bulk path of ISO-8859-1 -> BIG5: runs of ASCII copied as they are,
// the other characters of the table looked up one at a time; the full step
// takes those BIG5 lacks, and NUL in a one-shot conversion.
#include "pairs.h"

#include "kernels/unit_order.h"

#include <algorithm>
#include <cstring>

void latin1_big5_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const bool nul_ends = st->via_iconvstr != 0;
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + *inbytesleft;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    const unsigned char *const out_end = out + *outbytesleft;
    for (;;) {
        const auto room = static_cast<size_t>(std::min(in_end - in, out_end - out));
        const size_t ascii = ascii_prefix(in, room, nul_ends);
        memcpy(out, in, ascii);
        in += ascii;
        out += ascii;
        if (ascii == room || *in < MSB) {
            break; // input or room used up, or a NUL for the full step
        }
        const uint16_t code = big5_forward_index.code[*in];
        if (code == 0 || out_end - out < 2) {
            break;
        }
        out[0] = static_cast<unsigned char>(code >> 8);
        out[1] = static_cast<unsigned char>(code);
        out += 2;
        ++in;
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
