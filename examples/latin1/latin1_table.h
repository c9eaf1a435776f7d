// ISO-8859-1's table: every byte is the Unicode character of the same value,
// so the rows from Unicode to ISO-8859-1 are the 256 pairs (u, u). A table of
// another single-byte encoding lists its own pairs here, sorted by Unicode
// value.
#ifndef LATIN1_TABLE_H
#define LATIN1_TABLE_H

#include <array>
#include <cstdint>

struct latin1_row {
    uint32_t unicode;
    uint8_t byte;
};

inline constexpr std::array<latin1_row, 256> latin1_tab = [] {
    std::array<latin1_row, 256> rows{};
    for (uint32_t u = 0; u < rows.size(); ++u) {
        rows[u] = {u, static_cast<uint8_t>(u)};
    }
    return rows;
}();

#endif
