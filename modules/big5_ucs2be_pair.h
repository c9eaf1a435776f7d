// The pair BIG5 -> UCS-2BE: the decoding BIG5 reader, the UCS-2BE writer and
// the bulk path of the decoding blocks.
#ifndef MODULES_BIG5_UCS2BE_PAIR_H
#define MODULES_BIG5_UCS2BE_PAIR_H

#include "BIG5_decode.h"
#include "UCS-2.h"
#include "icv/kit.h"

struct big5_ucs2be_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

// The bulk path's decoding of BIG5 [*in, in_end) into UCS-2BE units in
// [*out, out_end), after the target's byte order is settled: it moves *in and
// *out on past what it converted. The pair of UCS-2LE shares it, its output
// then brought to that order.
void big5_ucs2be_plain(conv_state *st, const unsigned char **in, const unsigned char *in_end,
                       unsigned char **out, const unsigned char *out_end);

using big5_ucs2be = icv::pair<big5_decode_reader, ucs2be_writer, big5_ucs2be_bulk>;

#endif
