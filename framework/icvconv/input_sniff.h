// Whether input read in the source encoding icvconv chose by itself looks
// rather like another one: UCS-2BE input like ASCII or UTF-8 text, UTF-8
// input like UCS-2 text; so that icvconv can say so instead of writing
// plausible-looking ideographs or failing on the first byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace icvconv {

// How much of the start of an input is looked at.
inline constexpr std::size_t SNIFF_BYTES = 4096;

// True when sample (the start of an input) has at least 3 bytes, no zero byte and is either
// all bytes below 0x80 or well-formed UTF-8; a sequence cut off at the end
// of a full sample is allowed.
// UCS-2 text of Latin letters has zero high bytes, and UCS-2 text of
// ideographs has bytes of 0x80 and above that do not form UTF-8.
bool looks_like_ascii_or_utf8(std::string_view sample);

// True when sample looks like UCS-2 text rather than UTF-8: at least 4
// bytes, of which one in eight or more is zero, or some zero and some bytes
// that are no UTF-8.
bool looks_like_ucs2(std::string_view sample);

} // namespace icvconv
