// The bulk path of UCS-2BE -> BIG5: plain characters through the block
// kernels and the table, before the engine's full step takes over.
#include "pairs.h"

#include "ucs2_big5_plain.h"

namespace {

using ucs2_big5::UNIT;

// Settles the byte-order word as the first read of a code unit would, so
// that a call's first character need not take the full step; true when the
// order is big-endian. With no whole unit in the input the word is left for
// the full step, which then reports the cut unit without settling it.
bool settle_byte_order(conv_state *st, const char *in, size_t inbytesleft) {
    auto *word = static_cast<byte_order_word *>(st->from_enc_udata);
    if (!word->endian_set) {
        if (inbytesleft < UNIT) {
            return false;
        }
        set_endianness(word, reinterpret_cast<const unsigned char *>(in));
    }
    return !word->little_endian;
}

} // namespace

// Plain characters (ASCII, characters of the table, and those BIG5 lacks
// under the discard and replacement policies) in one go; the full step takes
// over at anything else, and whenever escapes are being recognised.
void ucs2be_big5_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft) {
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !settle_byte_order(st, *inbuf, *inbytesleft)) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    ucs2_big5::plain<unit_order::big>(st, &in, in + (*inbytesleft & ~(UNIT - 1)), &out,
                                      out + *outbytesleft);
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
