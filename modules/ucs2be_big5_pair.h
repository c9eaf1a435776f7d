// The pair UCS-2BE -> BIG5: the UCS-2BE reader, the BIG5 writer and the bulk
// path of the block kernels.
#ifndef MODULES_UCS2BE_BIG5_PAIR_H
#define MODULES_UCS2BE_BIG5_PAIR_H

#include "BIG5.h"
#include "UCS-2.h"
#include "icv/kit.h"

struct ucs2be_big5_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

// The bulk path's conversion of the whole UCS-2BE units [*in, in_end) into
// [*out, out_end), after the byte order is settled: it moves *in and *out on
// past what it converted and counts what it replaced or discarded. The pairs
// of the little-endian forms share it on their units brought to this order.
void ucs2be_big5_plain(conv_state *st, const unsigned char **in, const unsigned char *in_end,
                       unsigned char **out, unsigned char *out_end);

using ucs2be_big5 = icv::pair<ucs2be_reader, big5_writer, ucs2be_big5_bulk>;

#endif
