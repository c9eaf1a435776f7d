// The pair UCS-2BE -> BIG5: its _icv_open chooses the two descriptors.
#include "generic_iconv.h"

extern "C" void *_icv_open(void) {
    return generic_open_pair(&ucs2be_desc, &big5_desc);
}
