// The bulk path of UCS-2LE -> BIG5: the plain characters of UCS-2 -> BIG5
// on units in little-endian order, through the kernels for that order.
#include "pairs.h"
#include "ucs2_big5_plain.h"

// Plain characters in one go; the full step takes over at anything else, and
// whenever escapes are being recognised. UCS-2LE has no byte-order mark to
// settle.
void ucs2le_big5_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    ucs2_big5::plain<unit_order::little>(st, &in, in + (*inbytesleft & ~(ucs2_big5::UNIT - 1)),
                                         &out, out + *outbytesleft);
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
