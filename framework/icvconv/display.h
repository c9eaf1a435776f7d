// Names, file names and counts as they appear in messages: names escaped and
// cut, so that a name cannot add lines to a message, move the cursor or flood the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace icvconv {

// Longest part of a name shown, in bytes of the original.
inline constexpr std::size_t SHOWN_NAME_BYTES = 200;

// text with control characters, backslashes and bytes that are not UTF-8
// written as C-style escapes (\n, \\, \xHH); longer text is cut after
// SHOWN_NAME_BYTES bytes and marked with "..." and its length.
std::string shown(std::string_view text);

// "1 character", "2 characters".
std::string plural(std::uint64_t n, const char *one, const char *many);

} // namespace icvconv
