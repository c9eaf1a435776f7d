// The bulk path of UTF-8 -> BIG5-HKSCS: ASCII and the characters of the
// encode index, one at a time, before the engine's full step takes over.
#include "utf8_big5hkscs_pair.h"

#include "variant_bulk_steps.h"

namespace {

// The byte-order mark takes the full step, and so do the two letters that
// may begin a sequence with the mark after them, which the pair's reader
// joins.
bool held_back(uint32_t value) {
    return value == UTF8_BOM || value == 0x00CA || value == 0x00EA;
}

} // namespace

void utf8_big5hkscs_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                              size_t *outbytesleft) {
    if (utf8_hkscs_letter_held(st)) {
        return; // the held letter goes out first, joined with a mark or alone
    }
    variant_bulk::utf8_to_variant<big5hkscs_encode_lookup, held_back>(st, inbuf, inbytesleft,
                                                                      outbuf, outbytesleft);
}
