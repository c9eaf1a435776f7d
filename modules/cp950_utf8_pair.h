// The pair CP950 -> UTF-8: the CP950 reader, the UTF-8 writer and a bulk
// path over the decode index.
#ifndef MODULES_CP950_UTF8_PAIR_H
#define MODULES_CP950_UTF8_PAIR_H

#include "CP950.h"
#include "UTF-8.h"
#include "icv/kit.h"

struct cp950_utf8_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using cp950_utf8 = icv::pair<cp950_reader, utf8_writer, cp950_utf8_bulk>;

#endif
