// Definitions shared by the encodings: the replacement text and the escape
// prefixes as UCS-4 values, and the hexadecimal digit rule. Each encoding
// source keeps its own read-only copy.
#ifndef UCS_COMMON_H
#define UCS_COMMON_H

#include <cstdint>

namespace {

const uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};                             // "?"
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};  // "NI--"
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D}; // "IL--"

// 0-15 for "0"-"9", "A"-"F" and "a"-"f"; -1 for anything else.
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

} // namespace

#endif
