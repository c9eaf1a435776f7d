// The pair UTF-8 -> CP950: the UTF-8 reader, the CP950 writer and a bulk
// path over the encode index.
#ifndef MODULES_UTF8_CP950_PAIR_H
#define MODULES_UTF8_CP950_PAIR_H

#include "CP950.h"
#include "UTF-8.h"
#include "icv/kit.h"

struct utf8_cp950_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using utf8_cp950 = icv::pair<utf8_reader, cp950_writer, utf8_cp950_bulk>;

#endif
