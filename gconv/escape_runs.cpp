// Runs of escapes as UTF-16BE text.
#include "escape_runs.h"

#include "BIG5_exports.h"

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

// Whether the text from `in` to `end`, shorter than an escape, begins one
// that the flags restore: the input ended inside it.
bool is_escape_start(const unsigned char *in, const unsigned char *end, int32_t restore_flags) {
    const auto len = static_cast<size_t>(end - in);
    if (len == 0 || len >= ESCAPE_BYTES) {
        return false;
    }
    const size_t prefix = len < 4 ? len : 4;
    const bool illegal =
        memcmp(in, "IL--", prefix) == 0 && (restore_flags & CONV_ILLEGAL_RESTORE_HEX);
    const bool non_id =
        memcmp(in, "NI--", prefix) == 0 && (restore_flags & CONV_NON_ID_RESTORE_HEX);
    return (illegal || non_id) && (len < 5 || hex_digit(in[4]) >= 0);
}

bool is_high_surrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool is_surrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

} // namespace

const unsigned char *find_escape(const encoding_desc *source, const unsigned char *in,
                                 const unsigned char *end, int32_t restore_flags) {
    conv_state st{};
    st.from_enc = source;
    while (in < end) {
        if (*in < 0x80) {
            if (escape_byte(in, end, restore_flags) >= 0 ||
                is_escape_start(in, end, restore_flags)) {
                return in;
            }
            ++in;
            continue;
        }
        // A lead byte takes a trail byte when the two make a character or
        // an illegal pair, ASCII or not; otherwise the byte after it is
        // read again on its own. A lead byte cut by `end` is one byte here.
        uint32_t inc = 0;
        st.status = 0;
        const size_t len = source->read_char(&st, in, static_cast<size_t>(end - in), &inc);
        in += len != 0 ? len : 1;
    }
    return end;
}

escape_run read_escape_run(const unsigned char *in, const unsigned char *end, int32_t restore_flags,
                           size_t max_chars, uint32_t *values) {
    escape_run run{};
    while (run.count < max_chars) {
        const unsigned char *at = in + run.escapes * ESCAPE_BYTES;
        int bytes[4];
        size_t have = 0;
        while (have < 4) {
            const int byte = escape_byte(at + have * ESCAPE_BYTES, end, restore_flags);
            if (byte < 0) {
                break;
            }
            bytes[have++] = byte;
        }
        // Whether the input ended within the escapes of this character.
        const unsigned char *next = at + have * ESCAPE_BYTES;
        const bool ended = next == end || is_escape_start(next, end, restore_flags);
        const uint32_t unit = have >= 2 ? static_cast<uint32_t>(bytes[0] << 8 | bytes[1]) : 0;
        const uint32_t low = have == 4 ? static_cast<uint32_t>(bytes[2] << 8 | bytes[3]) : 0;
        if (have >= 2 && !is_surrogate(unit)) {
            values[run.count++] = unit;
            run.escapes += 2;
            continue;
        }
        if (have == 4 && is_high_surrogate(unit) && is_low_surrogate(low)) {
            values[run.count++] = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            run.escapes += 4;
            continue;
        }
        // Further escapes could still make a character of these bytes.
        const auto high_byte = [&](size_t i) { return static_cast<uint32_t>(bytes[i] << 8); };
        const bool could_form =
            (have == 0 && next != end) || (have == 1 && !is_low_surrogate(high_byte(0))) ||
            (have == 2 && is_high_surrogate(unit)) ||
            (have == 3 && is_high_surrogate(unit) && is_low_surrogate(high_byte(2)));
        if (run.count == 0 && ended && could_form) {
            run.cut = true;
        }
        break;
    }
    return run;
}
