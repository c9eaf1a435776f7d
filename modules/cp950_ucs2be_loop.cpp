// The bulk path of CP950 -> UCS-2BE: ASCII and the pairs of the decode
// index, before the engine's full step takes over.
#include "cp950_ucs2be_pair.h"

namespace {

void put_unit(unsigned char *out, uint32_t unit) {
    out[0] = static_cast<unsigned char>(unit >> 8);
    out[1] = static_cast<unsigned char>(unit);
}

} // namespace

// The full step takes over at anything else (the single bytes 0x80 and
// 0xFF, illegal input, a cut pair, NUL of a one-shot conversion), and
// whenever escapes are being recognised. The target's byte order is settled
// by the first full step.
void cp950_ucs2be_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft) {
    const auto *word = static_cast<const byte_order_word *>(st->to_enc_udata);
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !word->endian_set || word->little_endian ||
        !word->bom_done) {
        return;
    }
    const bool nul_is_text = !st->via_iconvstr;
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + *inbytesleft;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    const unsigned char *const out_end = out + *outbytesleft;
    while (in < in_end && out_end - out >= 2) {
        const unsigned char b0 = in[0];
        if (b0 < 0x80) {
            if (b0 == 0 && !nul_is_text) {
                break;
            }
            put_unit(out, b0);
            in += 1;
        } else {
            if (!is_cp950_lead(b0) || in_end - in < 2) {
                break;
            }
            const uint32_t value = cp950_decode_lookup(b0, in[1]);
            if (value == 0) {
                break;
            }
            put_unit(out, value);
            in += 2;
        }
        out += 2;
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
