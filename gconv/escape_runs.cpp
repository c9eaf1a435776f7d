// Runs of escapes as UTF-16BE text.
#include "escape_runs.h"

#include "icv/icv_module.h"

#include <cstring>

namespace {

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The byte of the escape at `in`, or -1 when there is none that the flags restore.
int escape_byte(const unsigned char *in, const unsigned char *end, int32_t restore_flags) {
    if (end - in < static_cast<ptrdiff_t>(ESCAPE_BYTES)) {
        return -1;
    }
    const bool illegal = memcmp(in, "IL--", 4) == 0 && (restore_flags & CONV_ILLEGAL_RESTORE_HEX);
    const bool non_id = memcmp(in, "NI--", 4) == 0 && (restore_flags & CONV_NON_ID_RESTORE_HEX);
    const int hi = hex_digit(in[4]);
    const int lo = hex_digit(in[5]);
    if (!(illegal || non_id) || hi < 0 || lo < 0) {
        return -1;
    }
    return hi * 16 + lo;
}

bool is_high_surrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

const unsigned char *find_escape(const unsigned char *in, const unsigned char *end,
                                 int32_t restore_flags) {
    while (in < end) {
        const unsigned char b = *in;
        if (b < 0x80) {
            if (escape_byte(in, end, restore_flags) >= 0) {
                return in;
            }
            ++in;
        } else {
            // A lead byte takes the byte after it, unless that is ASCII,
            // which the decoder reads again on its own.
            const bool pair = b >= 0xA1 && b <= 0xFE && end - in >= 2 && in[1] >= 0x80;
            in += pair ? 2 : 1;
        }
    }
    return end;
}

size_t escapes_forming_chars(const unsigned char *in, const unsigned char *end,
                             int32_t restore_flags, size_t max_chars, uint32_t *values,
                             size_t *value_count) {
    size_t taken = 0; // escapes that formed characters
    size_t count = 0;
    while (count < max_chars) {
        int bytes[4];
        size_t have = 0;
        while (have < 4) {
            const int byte = escape_byte(in + (taken + have) * ESCAPE_BYTES, end, restore_flags);
            if (byte < 0) {
                break;
            }
            bytes[have++] = byte;
        }
        if (have < 2) {
            break;
        }
        const uint32_t unit = static_cast<uint32_t>(bytes[0] << 8 | bytes[1]);
        if (is_low_surrogate(unit)) {
            break;
        }
        if (!is_high_surrogate(unit)) {
            values[count++] = unit;
            taken += 2;
            continue;
        }
        const uint32_t low = have == 4 ? static_cast<uint32_t>(bytes[2] << 8 | bytes[3]) : 0;
        if (!is_low_surrogate(low)) {
            break;
        }
        values[count++] = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        taken += 4;
    }
    *value_count = count;
    return taken;
}
