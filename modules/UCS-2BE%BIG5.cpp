// The pair UCS-2BE -> BIG5: its _icv_open chooses the two descriptors.
#include "generic_iconv.h"

#include <cerrno>
#include <cstdlib>

extern "C" void *_icv_open(void) {
    auto *st = static_cast<conv_state *>(calloc(1, sizeof(conv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return ICV_MODULE_OPEN_FAILED;
    }
    st->from_enc = &ucs2be_desc;
    st->to_enc = &big5_desc;
    if (_generic_iconv_open(st) == 0) {
        // Close what the engine open did acquire; errno stays the hook's.
        const int saved_errno = errno;
        _icv_close(st);
        errno = saved_errno;
        return ICV_MODULE_OPEN_FAILED;
    }
    return st;
}
