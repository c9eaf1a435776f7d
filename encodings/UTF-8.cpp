// UTF-8: one to four bytes a character, the shortest form only.
#include "UTF-8.h"

#include "icv/engine.h"

namespace {

size_t read_char(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc) {
    return read_utf8_char(st, in, inbytesleft, inc);
}

int output_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
    return output_utf8_char(st, inc, out, outbytesleft);
}

int inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    return utf8_inc_to_ucs4(ucs4, ucs4_len, inc);
}

int ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    return ucs4_to_utf8_inc(inc, ucs4, ucs4_len);
}

} // namespace

// UTF-8 keeps no private data, has no wide-character form and no shift
// states. Its incs of ASCII are the ASCII values, so the prefixes and the
// digits are those of UCS-4.
extern "C" const encoding_desc utf8_desc =
    ICV_PLAIN_DESC(read_char, output_char, inc_to_ucs4, ucs4_to_inc);
