// The bulk path of UTF-8 -> CP950: the UTF-8 kernels over CP950's store
// index, in which the two single bytes take the full step; so do the
// characters beyond the BMP, which CP950 lacks.
#include "pairs.h"

#include "cp950_store_index.h"
#include "utf8_kernel_bulk.h"

void utf8_cp950_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                          size_t *outbytesleft) {
    utf8_kernel_bulk(cp950_desc, cp950_store_index, st, inbuf, inbytesleft, outbuf, outbytesleft);
}
