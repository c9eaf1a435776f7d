/*
 * Generates twice the wanted bytes of UCS-2BE, encodes them in one call of the forward module and
 * trims the BIG5 result to whole characters.
 */
#include "big5_text.h"

#include "BIG5_exports.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

std::string big5_input(input_kind kind, const text_source &source, size_t bytes) {
    const std::string ucs2 = make_input(kind, source, bytes * 2);
    std::string big5(ucs2.size(), '\0');
    void *cd = _icv_open_attr(0, nullptr);
    char *in = const_cast<char *>(ucs2.data());
    size_t in_left = ucs2.size();
    char *out = big5.data();
    size_t out_left = big5.size();
    if (cd == ICV_MODULE_OPEN_FAILED ||
        _icv_iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
        fprintf(stderr, "encoding the input as BIG5 failed\n");
        exit(1);
    }
    _icv_close(cd);
    big5.resize(big5.size() - out_left);
    size_t cut = 0;
    while (cut < big5.size()) {
        // A byte of 0x80 or above leads a two-byte character. With bytes = 4 and characters of 1,
        // 2 and 2 bytes, cut stops at 3.
        const size_t len = static_cast<unsigned char>(big5[cut]) < 0x80 ? 1 : 2;
        if (cut + len > bytes) {
            break;
        }
        cut += len;
    }
    big5.resize(cut);
    return big5;
}

} // namespace bench
