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

using ucs2be_big5 = icv::pair<ucs2be_reader, big5_writer, ucs2be_big5_bulk>;

#endif
