// The pair UCS-2BE -> CP950: the UCS-2BE reader, the CP950 writer and a bulk
// path over the encode index.
#ifndef MODULES_UCS2BE_CP950_PAIR_H
#define MODULES_UCS2BE_CP950_PAIR_H

#include "CP950.h"
#include "UCS-2.h"
#include "icv/kit.h"

struct ucs2be_cp950_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using ucs2be_cp950 = icv::pair<ucs2be_reader, cp950_writer, ucs2be_cp950_bulk>;

#endif
