// The bulk path of UTF-8 -> BIG5-HKSCS: the UTF-8 kernels over the encoder's
// store index, in which U+00CA and U+00EA, the letters that may begin a
// sequence with a mark after them, take the full step, whose reader joins
// them; so do the characters beyond the BMP.
#include "pairs.h"

#include "utf8_kernel_bulk.h"

void utf8_big5hkscs_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                              size_t *outbytesleft) {
    if (hkscs_letter_held(st)) {
        return; // the held letter goes out first, joined with a mark or alone
    }
    utf8_kernel_bulk(big5hkscs_desc, big5hkscs_store_index, st, inbuf, inbytesleft, outbuf,
                     outbytesleft);
}
