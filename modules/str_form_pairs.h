// The pairs between BIG5 and the forms a Python str stores its characters
// in (encodings/UCS-LE.h): ISO-8859-1, UCS-2LE and UCS-4LE to BIG5, and BIG5
// to UCS-2LE (every character BIG5 decodes to lies in the BMP) and to
// ISO-8859-1, which makes the one-byte str of ASCII text. UCS-2LE -> BIG5
// has the UCS-2BE pair's kernels for its byte order; BIG5 -> UCS-2LE brings
// the UCS-2BE pair's output to its order a piece at a time.
#ifndef MODULES_STR_FORM_PAIRS_H
#define MODULES_STR_FORM_PAIRS_H

#include "BIG5.h"
#include "BIG5_decode.h"
#include "UCS-LE.h"
#include "icv/kit.h"

struct latin1_big5_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

struct ucs2le_big5_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

struct big5_ucs2le_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

struct big5_latin1_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using latin1_big5 = icv::pair<latin1_reader, big5_writer, latin1_big5_bulk>;
using ucs2le_big5 = icv::pair<ucs2le_reader, big5_writer, ucs2le_big5_bulk>;
// Strings with characters beyond the BMP are rare and BIG5 has none of them:
// the full step serves them.
using ucs4le_big5 = icv::pair<ucs4le_reader, big5_writer>;
using big5_ucs2le = icv::pair<big5_decode_reader, ucs2le_writer, big5_ucs2le_bulk>;
using big5_latin1 = icv::pair<big5_decode_reader, latin1_writer, big5_latin1_bulk>;

#endif
