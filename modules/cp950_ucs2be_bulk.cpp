// The bulk path of CP950 -> UCS-2BE: the BIG5 pair's decoding kernels over
// CP950's decode index, which has the layout of BIG5's.
#include "pairs.h"

#include "decode_plain.h"

// The full step takes over at anything else (the single bytes 0x80 and
// 0xFF, illegal input, a cut pair, NUL), and whenever escapes are being
// recognised. The target's byte order is settled by the first full step.
void cp950_ucs2be_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft) {
    const auto *word = static_cast<const byte_order_word *>(st->to_enc_udata);
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !word->endian_set || word->little_endian ||
        !word->bom_done) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    decode_plain(cp950_decode_index, &in, in + *inbytesleft, &out, out + *outbytesleft);
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
