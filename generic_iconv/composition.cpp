// Composition: sequences of source characters read as one composed inc, and
// composed target incs written as their sequences.
#include "generic_iconv.h"

#include "descriptor_codecs.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t COMPOSE_MAX = 4;

// The first character carried over from an earlier call goes out on its own;
// the caller drops it from the buffer once it has been written.
size_t deliver_carried(conv_state *st, uint32_t *inc, bool *from_buffer)
{
    restore_source_udata(st);
    st->status = 0;
    *inc = st->compose_buf[0];
    *from_buffer = true;
    return 0;
}

void save_source_if_used_up(conv_state *st, size_t left)
{
    if (left == 0) {
        save_source_udata(st);
    }
}

} // namespace

compose_result compose_match(const uint32_t *buf, uint32_t buf_len, const compose_row *tab,
                             uint32_t comp_len, uint32_t *inc)
{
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

const compose_row *compose_row_for(const conv_state *st, uint32_t inc)
{
    for (uint32_t i = 0; i < st->compose_tab_len; ++i) {
        if (st->compose_tab[i].composed == inc) {
            return st->compose_tab[i].seq_len != 0 ? &st->compose_tab[i] : nullptr;
        }
    }
    return nullptr;
}

void compose_drop_first(conv_state *st)
{
    memmove(st->compose_buf, st->compose_buf + 1, (st->compose_len - 1) * sizeof(uint32_t));
    --st->compose_len;
}

size_t generic_read_compose_char(conv_state *st, const unsigned char *in, size_t inbytesleft,
                                 uint32_t *inc, bool *from_buffer)
{
    *from_buffer = false;
    const uint32_t carried = st->compose_len;
    uint32_t first = ICV_INC_NONE;
    const size_t first_len = read_source_char(st, in, inbytesleft, &first);
    if (st->status != 0 || first == ICV_INC_NONE) {
        // A cut-off character keeps a carried candidate for the next call;
        // anything else that breaks it lets the carried characters out first.
        if (carried != 0 && st->status != EINVAL) {
            return deliver_carried(st, inc, from_buffer);
        }
        *inc = first;
        save_source_if_used_up(st, inbytesleft - first_len);
        return first_len;
    }
    const unsigned char *pos = in + first_len;
    size_t left = inbytesleft - first_len;
    st->compose_buf[st->compose_len++] = first;
    for (;;) {
        uint32_t composed = 0;
        const compose_result match =
            compose_match(st->compose_buf, st->compose_len, st->compose_tab, st->compose_tab_len,
                          &composed);
        if (match == compose_result::exact) {
            st->compose_len = 0;
            *inc = composed;
            st->status = 0;
            return static_cast<size_t>(pos - in);
        }
        uint32_t next = ICV_INC_NONE;
        size_t next_len = 0;
        if (match == compose_result::prefix) {
            if (left == 0) {
                // The input ends inside a candidate: keep it for the next call.
                save_source_udata(st);
                return static_cast<size_t>(pos - in);
            }
            next_len = read_source_char(st, pos, left, &next);
            if (st->status == EINVAL) {
                // Cut inside a character: the candidate waits for the rest.
                st->status = 0;
                save_source_udata(st);
                return static_cast<size_t>(pos - in);
            }
            if (st->status == 0 && next != ICV_INC_NONE) {
                st->compose_buf[st->compose_len++] = next;
                pos += next_len;
                left -= next_len;
                continue;
            }
        }
        // No row fits: characters read in this call after the first are read
        // again by the following steps.
        st->status = 0;
        if (carried != 0) {
            st->compose_len = carried;
            return deliver_carried(st, inc, from_buffer);
        }
        st->compose_len = 0;
        *inc = first;
        return first_len;
    }
}
