// The pair UTF-8 -> BIG5: the UTF-8 reader, the BIG5 writer and the bulk
// path of the UTF-8 kernels.
#ifndef MODULES_UTF8_BIG5_PAIR_H
#define MODULES_UTF8_BIG5_PAIR_H

#include "BIG5.h"
#include "UTF-8.h"
#include "icv/kit.h"

struct utf8_big5_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using utf8_big5 = icv::pair<utf8_reader, big5_writer, utf8_big5_bulk>;

#endif
