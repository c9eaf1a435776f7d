// The bulk path of UTF-8 -> CP950: ASCII and the characters of the encode
// index, one at a time, before the engine's full step takes over.
#include "utf8_cp950_pair.h"

#include "variant_bulk_steps.h"

namespace {

// The byte-order mark takes the full step, and every CP950 character lies
// in the BMP.
bool held_back(uint32_t value) {
    return value == UTF8_BOM || value > 0xFFFF;
}

} // namespace

void utf8_cp950_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                          size_t *outbytesleft) {
    variant_bulk::utf8_to_variant<cp950_encode_lookup, held_back>(st, inbuf, inbytesleft, outbuf,
                                                                  outbytesleft);
}
