// Composition: sequences of source characters read as one composed inc, and
// composed target incs written as their sequences.
#include "engine_internal.h"
#include "icv/engine.h"

#include "descriptor_codecs.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t COMPOSE_MAX = 4;

// While composition holds characters from earlier calls, hex_raw holds their
// input bytes, so that a hex escape of what they become shows all of it.

// The bytes in hex_raw, from `offset` on, of the `count` held characters from
// compose_buf[first] on; 0 when they are not all there.
size_t held_raw_length(conv_state *st, size_t offset, uint32_t first, uint32_t count) {
    const int32_t status = st->status;
    size_t end = offset;
    for (uint32_t i = first; i < first + count; ++i) {
        uint32_t inc = ICV_INC_NONE;
        const size_t len =
            end < sizeof st->hex_raw
                ? read_source_char(st, st->hex_raw + end, sizeof st->hex_raw - end, &inc)
                : 0;
        if (st->status != 0 || len == 0 || inc != st->compose_buf[i]) {
            end = offset;
            break;
        }
        end += len;
    }
    st->status = status;
    return end - offset;
}

// Keeps the bytes of the characters this call adds to the `carried` held
// ones, whose bytes take `held`; none when they cannot all be kept.
void hold_raw(conv_state *st, uint32_t carried, size_t held, const unsigned char *in, size_t len) {
    if ((carried != 0 && held == 0) || held + len > sizeof st->hex_raw) {
        st->hex_raw_len = 0;
        return;
    }
    memcpy(st->hex_raw + held, in, len);
    st->hex_raw_len = static_cast<uint32_t>(held + len);
}

// Delivers an inc made of the first `used` held characters; the caller drops
// them from the buffer once it is written. A hex escape of it shows their bytes.
size_t deliver_buffered(conv_state *st, uint32_t inc, uint32_t used, uint32_t *inc_out,
                        uint32_t *drop) {
    st->status = 0;
    st->hex_raw_len = static_cast<uint32_t>(held_raw_length(st, 0, 0, used));
    *inc_out = inc;
    *drop = used;
    return 0;
}

} // namespace

compose_result compose_match(const uint32_t *buf, uint32_t buf_len, const compose_row *tab,
                             uint32_t comp_len, uint32_t *inc) {
    ICV_ASSERT(buf_len && comp_len && inc);
    for (uint32_t i = 0; i < comp_len; ++i) {
        const compose_row &row = tab[i];
        // Rows longer than the buffer can hold are outside the format.
        if (row.seq_len < buf_len || row.seq_len > COMPOSE_MAX ||
            memcmp(row.seq, buf, buf_len * sizeof(uint32_t)) != 0) {
            continue;
        }
        if (row.seq_len == buf_len) {
            *inc = row.composed;
            return compose_result::exact;
        }
        return compose_result::prefix;
    }
    return compose_result::none;
}

const compose_row *compose_row_for(const conv_state *st, uint32_t inc) {
    for (uint32_t i = 0; i < st->compose_tab_len; ++i) {
        if (st->compose_tab[i].composed == inc) {
            return st->compose_tab[i].seq_len != 0 ? &st->compose_tab[i] : nullptr;
        }
    }
    return nullptr;
}

void compose_drop(conv_state *st, uint32_t count) {
    // The written character's bytes lead hex_raw; the rest's follow them.
    const size_t written = st->hex_raw_len;
    const size_t rest = held_raw_length(st, written, count, st->compose_len - count);
    memmove(st->hex_raw, st->hex_raw + written, rest);
    st->hex_raw_len = static_cast<uint32_t>(rest);
    memmove(st->compose_buf, st->compose_buf + count, (st->compose_len - count) * sizeof(uint32_t));
    st->compose_len -= count;
}

// The candidate is the characters carried in compose_buf (consumed by earlier
// calls, not yet written) followed by characters read from the input. Carried
// characters leave the buffer only once what they became has been written, so
// that a retry after E2BIG finds them again.
size_t generic_read_compose_char(conv_state *st, const unsigned char *in, size_t inbytesleft,
                                 uint32_t *inc, uint32_t *drop) {
    *drop = 0;
    const uint32_t carried = st->compose_len;
    const size_t held = carried != 0 ? held_raw_length(st, 0, 0, carried) : 0;
    const unsigned char *pos = in;
    size_t left = inbytesleft;
    uint32_t first = ICV_INC_NONE;
    size_t first_len = 0;
    for (uint32_t len = 1;; ++len) {
        if (len > carried) {
            uint32_t next = ICV_INC_NONE;
            const size_t next_len = read_source_char(st, pos, left, &next);
            if (len == 1) {
                // A first character that cannot begin a sequence is read plainly.
                if (st->status != 0 || next == ICV_INC_NONE) {
                    *inc = next;
                    if (st->status == 0 && next_len == left) {
                        save_source_udata(st);
                    }
                    return next_len;
                }
                first = next;
                first_len = next_len;
            } else if (st->status == EINVAL) {
                // Cut inside a character: the candidate waits for the rest,
                // which a call that has read nothing yet reports as such.
                if (pos == in) {
                    return next_len;
                }
                st->status = 0;
                save_source_udata(st);
                hold_raw(st, carried, held, in, static_cast<size_t>(pos - in));
                return static_cast<size_t>(pos - in);
            } else if (st->status != 0 || next == ICV_INC_NONE) {
                st->status = 0;
                break; // ends the candidate like a failed match
            }
            st->compose_buf[st->compose_len++] = next;
            pos += next_len;
            left -= next_len;
        }
        uint32_t composed = 0;
        const compose_result match =
            compose_match(st->compose_buf, len, st->compose_tab, st->compose_tab_len, &composed);
        if (match == compose_result::exact) {
            if (len <= carried) {
                return deliver_buffered(st, composed, len, inc, drop);
            }
            st->compose_len = carried;
            *drop = carried;
            *inc = composed;
            st->status = 0;
            if (carried != 0) {
                hold_raw(st, carried, held, in, static_cast<size_t>(pos - in));
            }
            return static_cast<size_t>(pos - in);
        }
        if (match == compose_result::none) {
            break;
        }
        if (len >= carried && left == 0) {
            // The input ends inside a candidate: keep it for the next call.
            save_source_udata(st);
            hold_raw(st, carried, held, in, static_cast<size_t>(pos - in));
            return static_cast<size_t>(pos - in);
        }
    }
    // No row fits: the candidate's first character goes out alone; what was
    // read after it in this call is read again by the following steps.
    st->compose_len = carried;
    if (carried != 0) {
        restore_source_udata(st);
        return deliver_buffered(st, st->compose_buf[0], 1, inc, drop);
    }
    *inc = first;
    st->status = 0;
    return first_len;
}
