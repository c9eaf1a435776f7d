// The pair BIG5 -> UTF-8: the decoding BIG5 reader (an illegal unit never
// swallows an ASCII byte), the UTF-8 writer and the bulk path of the UTF-8
// kernels.
#ifndef MODULES_BIG5_UTF8_PAIR_H
#define MODULES_BIG5_UTF8_PAIR_H

#include "BIG5_decode.h"
#include "UTF-8.h"
#include "icv/kit.h"

struct big5_utf8_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using big5_utf8 = icv::pair<big5_decode_reader, utf8_writer, big5_utf8_bulk>;

#endif
