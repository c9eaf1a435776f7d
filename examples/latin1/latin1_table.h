// ISO-8859-1's table: the Unicode values of the bytes 0x80-0xFF, which are
// the characters U+0080-U+00FF. Another single-byte charset lists its own
// 128 values here (0 for a byte that is no character), or 256 to give the
// bytes below 0x80 too.
#ifndef LATIN1_TABLE_H
#define LATIN1_TABLE_H

#include <array>

inline constexpr std::array<char32_t, 128> latin1_table = [] {
    std::array<char32_t, 128> values{};
    for (char32_t b = 0; b < values.size(); ++b) {
        values[b] = 0x80 + b;
    }
    return values;
}();

#endif
