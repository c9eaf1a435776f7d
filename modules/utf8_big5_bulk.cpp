// The bulk path of UTF-8 -> BIG5: the UTF-8 kernels over big5_store_index.
#include "pairs.h"

#include "utf8_kernel_bulk.h"

void utf8_big5_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft) {
    utf8_kernel_bulk(big5_desc, big5_store_index, st, inbuf, inbytesleft, outbuf, outbytesleft);
}
