// The pair BIG5 -> UCS-2BE: its _icv_open chooses the two descriptors.
#include "generic_iconv.h"

extern "C" void *_icv_open(void) {
    return generic_open_pair(&big5_decode_desc, &ucs2be_desc);
}
