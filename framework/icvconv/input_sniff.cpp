#include "input_sniff.h"

namespace icvconv {
namespace {

// Length of the well-formed UTF-8 sequence at text[0] (a byte of 0x80 or
// above); 0 when it is ill-formed, -1 when it is cut off by the end.
int utf8_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    int len = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (int i = 1; i < len; ++i) {
        if (static_cast<std::size_t>(i) >= text.size()) {
            return -1;
        }
        const unsigned char c = byte(static_cast<std::size_t>(i));
        if (i == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) {
            return 0;
        }
    }
    return len;
}

} // namespace

bool looks_like_ascii_or_utf8(std::string_view sample) {
    // One or two characters of UCS-2 text can look like anything.
    if (sample.size() < 3) {
        return false;
    }
    for (std::size_t i = 0; i < sample.size();) {
        const unsigned char c = static_cast<unsigned char>(sample[i]);
        if (c == 0) {
            return false;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int len = utf8_length(sample.substr(i));
        if (len < 0) {
            return sample.size() >= SNIFF_BYTES; // cut by the sample's end
        }
        if (len == 0) {
            return false;
        }
        i += static_cast<std::size_t>(len);
    }
    return true;
}

bool looks_like_ucs2(std::string_view sample) {
    if (sample.size() < 4) {
        return false;
    }
    std::size_t zeros = 0;
    bool ill_formed = false;
    for (std::size_t i = 0; i < sample.size();) {
        const unsigned char c = static_cast<unsigned char>(sample[i]);
        if (c < 0x80) {
            zeros += c == 0 ? 1 : 0;
            ++i;
            continue;
        }
        const int len = utf8_length(sample.substr(i));
        if (len <= 0) {
            ill_formed = ill_formed || len == 0;
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(len);
    }
    // Latin letters in UCS-2 have a zero byte each; ideographs make bytes
    // of 0x80 and above that are no UTF-8, beside the zero bytes of its
    // spaces and line ends.
    return zeros * 8 >= sample.size() || (zeros != 0 && ill_formed);
}

} // namespace icvconv
