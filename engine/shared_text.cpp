// The text every descriptor shares: the replacement for a character the
// target lacks, the two escape prefixes, and the rule for an escape's digits.
#include "engine_internal.h"
#include "icv/engine.h"

const uint32_t GENERIC_UCS4_NON_ID_CHARS[1] = {0x3F};                             // "?"
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[4] = {0x4E, 0x49, 0x2D, 0x2D};  // "NI--"
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[4] = {0x49, 0x4C, 0x2D, 0x2D}; // "IL--"

int ascii_hex_to_int(uint32_t inc) {
    if (inc >= '0' && inc <= '9') {
        return static_cast<int>(inc - '0');
    }
    if (inc >= 'A' && inc <= 'F') {
        return static_cast<int>(inc - 'A' + 10);
    }
    if (inc >= 'a' && inc <= 'f') {
        return static_cast<int>(inc - 'a' + 10);
    }
    return -1;
}
