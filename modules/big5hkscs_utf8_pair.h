// The pair BIG5-HKSCS -> UTF-8: the WHATWG big5 decoder, the UTF-8 writer
// (which stages every value, so that the four codes that decode to a letter
// and a combining mark are written whole) and a bulk path over the index.
#ifndef MODULES_BIG5HKSCS_UTF8_PAIR_H
#define MODULES_BIG5HKSCS_UTF8_PAIR_H

#include "BIG5-HKSCS.h"
#include "UTF-8.h"
#include "icv/kit.h"

struct big5hkscs_utf8_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using big5hkscs_utf8 = icv::pair<big5hkscs_reader, utf8_writer, big5hkscs_utf8_bulk>;

#endif
