/*
 * Prepares names and counts for messages. shown() makes one pass over at most SHOWN_NAME_BYTES
 * bytes: it copies printable ASCII as it is, copies a multibyte character whole when
 * printable_utf8 accepts it, and otherwise gives a single byte to append_escape. After an escape
 * it moves on by one byte, so the rest of a rejected sequence is judged afresh.
 */
#include "display.h"

#include <cstdio>

namespace icvconv {
namespace {

// Length of the UTF-8 sequence at the start of text that encodes a printable
// character (no C1 control), or 0.
std::size_t printable_utf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t len = 0;
    char32_t cp = 0;
    // Leads 0xC0 and 0xC1 could only encode values below 0x80, so leaving them out here rejects
    // overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < len) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // E0 80 AF decodes to 0x2F, which needs one byte, so it counts as overlong.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool invalid = overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    // C1 controls, and the marks that reorder the text around them.
    const bool control = cp < 0xA0 || (cp >= 0x200E && cp <= 0x200F) ||
                         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    return invalid || control ? 0 : len;
}

void append_escape(std::string &out, unsigned char c) {
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
}

} // namespace

std::string shown(std::string_view text) {
    // The cut can split a character; its leftover bytes then fail the length test in
    // printable_utf8 and come out as \xHH.
    const std::string_view part = text.substr(0, SHOWN_NAME_BYTES);
    std::string out;
    std::size_t i = 0;
    while (i < part.size()) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t len = c >= 0x80 ? printable_utf8(part.substr(i)) : 0) {
            out.append(part.substr(i, len));
            i += len;
        } else {
            append_escape(out, c);
            ++i;
        }
    }
    // The length given is the original's: a 250-byte name ends in "...(250 bytes)".
    if (text.size() > part.size()) {
        out += "...(" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

std::string plural(std::uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace icvconv
