// The bulk path of BIG5 -> UCS-2BE: the decoding kernel chosen for this CPU
// (blocks and windows), then single characters, before the engine's full
// step takes over.
#include "pairs.h"

#include "decode_plain.h"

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
    decode_plain(big5_decode_index, &in, in + *inbytesleft, &out, out + *outbytesleft);
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
