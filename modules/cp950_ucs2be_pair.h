// The pair CP950 -> UCS-2BE: the CP950 reader, the UCS-2BE writer and a
// bulk path over the decode index.
#ifndef MODULES_CP950_UCS2BE_PAIR_H
#define MODULES_CP950_UCS2BE_PAIR_H

#include "CP950.h"
#include "UCS-2.h"
#include "icv/kit.h"

struct cp950_ucs2be_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using cp950_ucs2be = icv::pair<cp950_reader, ucs2be_writer, cp950_ucs2be_bulk>;

#endif
