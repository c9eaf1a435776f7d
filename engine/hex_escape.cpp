// Hex escapes: "IL--" or "NI--" and two hexadecimal digits stand for one raw
// byte. Replacements write them; recognition turns them back into bytes.
#include "engine_internal.h"
#include "icv/engine.h"

#include "descriptor_codecs.h"

#include <cerrno>
#include <cstring>

namespace {

const char HEX_DIGITS[] = "0123456789ABCDEF";

uint32_t target_inc(const conv_state *st, uint32_t ucs4) {
    uint32_t inc = 0;
    const int len = st->to_enc->ucs4_to_inc(&inc, &ucs4, ICV_VALUE_BYTES);
    // Reported with the documented text, which names the value width as a type.
    ICV_ASSERT_TEXT(len == ICV_VALUE_BYTES, "len == sizeof(unsigned)");
    return inc;
}

// The source prefix that a candidate beginning with `first` would have to
// follow; "IL--" wins when both restore flags would accept it.
const uint32_t *escape_prefix(const conv_state *st, uint32_t first) {
    const encoding_desc *src = st->from_enc;
    if ((st->flags & CONV_ILLEGAL_RESTORE_HEX) && first == src->illegal_prefix[0]) {
        return src->illegal_prefix;
    }
    if ((st->flags & CONV_NON_ID_RESTORE_HEX) && first == src->non_id_prefix[0]) {
        return src->non_id_prefix;
    }
    return nullptr;
}

// Whether `inc` may stand at position `pos` of a candidate that begins with
// `first` (at position 0, `first` is the inc itself).
bool fits_escape(const conv_state *st, uint32_t first, int pos, uint32_t inc) {
    const uint32_t *prefix = escape_prefix(st, first);
    if (prefix == nullptr) {
        return false;
    }
    if (pos < 4) {
        return inc == prefix[pos];
    }
    return st->from_enc->hex_to_int(inc) != -1;
}

bool could_begin_escape(const conv_state *st, const uint32_t *cand, int len) {
    for (int pos = 0; pos < len; ++pos) {
        if (!fits_escape(st, cand[0], pos, cand[pos])) {
            return false;
        }
    }
    return true;
}

// How many of the carried characters go out as text: those before the first
// one from which the rest could still begin an escape.
int carried_to_write(const conv_state *st, const uint32_t *carried, int count) {
    for (int k = 1; k < count; ++k) {
        if (could_begin_escape(st, carried + k, count - k)) {
            return k;
        }
    }
    return count;
}

// Writes the escape's byte and consumes its characters read in this step.
// A step begins only with room, and carried text that fills it ends the
// step before another candidate is read, so the byte always fits.
hex_outcome restore_byte(conv_state *st, const uint32_t *cand, const unsigned char *end,
                         char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    ICV_ASSERT(*outbytesleft != 0);
    **outbuf = static_cast<char>(escape_byte_value(st, cand[4], cand[5]));
    ++*outbuf;
    --*outbytesleft;
    st->hex_restored = 1;
    const auto used = static_cast<size_t>(end - reinterpret_cast<const unsigned char *>(*inbuf));
    *inbuf += used;
    *inbytesleft -= used;
    st->hex_len = 0;
    return hex_outcome::restored;
}

} // namespace

void replace_with_hex_string(conv_state *st, uint32_t *stage, int32_t *stage_len,
                             const unsigned char *bytes, uint32_t count, hex_kind kind) {
    ICV_ASSERT(count <= GENERIC_STAGE_INCS / GENERIC_HEX_ESCAPE_LEN);
    const uint32_t *prefix = kind == hex_kind::illegal ? GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX
                                                       : GENERIC_NON_ID_UCS4_REPLACE_PREFIX;
    uint32_t prefix_incs[4];
    for (int i = 0; i < 4; ++i) {
        prefix_incs[i] = target_inc(st, prefix[i]);
    }
    uint32_t *pos = stage;
    for (uint32_t i = 0; i < count; ++i) {
        memcpy(pos, prefix_incs, sizeof prefix_incs);
        pos[4] = target_inc(st, static_cast<uint32_t>(HEX_DIGITS[bytes[i] / 16]));
        pos[5] = target_inc(st, static_cast<uint32_t>(HEX_DIGITS[bytes[i] % 16]));
        pos += GENERIC_HEX_ESCAPE_LEN;
    }
    *stage_len = static_cast<int32_t>(count * GENERIC_HEX_ESCAPE_LEN * ICV_VALUE_BYTES);
}

void stage_hex_escape(conv_state *st, uint32_t *stage, int32_t *stage_len, const unsigned char *raw,
                      size_t raw_len, hex_kind kind) {
    if (st->hex_raw_len != 0) {
        replace_with_hex_string(st, stage, stage_len, st->hex_raw, st->hex_raw_len, kind);
    } else {
        replace_with_hex_string(st, stage, stage_len, raw, static_cast<uint32_t>(raw_len), kind);
    }
}

int escape_byte_value(const conv_state *st, uint32_t hi, uint32_t lo) {
    const int i0 = st->from_enc->hex_to_int(hi);
    const int i1 = st->from_enc->hex_to_int(lo);
    ICV_ASSERT(i0 != -1 && i1 != -1);
    return i0 * 16 + i1;
}

hex_outcome recognise_hex_escape(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                                 size_t *outbytesleft) {
    for (;;) {
        const int carried = st->hex_len;
        uint32_t cand[GENERIC_HEX_ESCAPE_LEN];
        memcpy(cand, st->hex_buf, static_cast<size_t>(carried) * ICV_VALUE_BYTES);
        int gathered = carried;
        const auto *pos = reinterpret_cast<const unsigned char *>(*inbuf);
        size_t src_len = *inbytesleft;
        // What an earlier call left carried may no longer begin an escape:
        // the rest of a candidate written in part, or one the flags changed under.
        bool fits = could_begin_escape(st, cand, carried);
        while (fits && gathered < GENERIC_HEX_ESCAPE_LEN && src_len > 0) {
            uint32_t inc = ICV_INC_NONE;
            const size_t len = read_source_char(st, pos, src_len, &inc);
            if (st->status != 0 || len == 0 ||
                !fits_escape(st, gathered == 0 ? inc : cand[0], gathered, inc)) {
                fits = false;
                break;
            }
            cand[gathered++] = inc;
            pos += len;
            src_len -= len;
        }
        if (fits && gathered == GENERIC_HEX_ESCAPE_LEN) {
            return restore_byte(st, cand, pos, inbuf, inbytesleft, outbuf, outbytesleft);
        }
        if (fits) {
            // The input ended inside a candidate at a character boundary.
            ICV_ASSERT(src_len == 0);
            memcpy(st->hex_buf, cand, static_cast<size_t>(gathered) * ICV_VALUE_BYTES);
            st->hex_len = gathered;
            *inbuf += *inbytesleft;
            *inbytesleft = 0;
            return hex_outcome::pending;
        }
        // No escape here. A read error is left for the ordinary read to report.
        restore_source_udata(st);
        st->status = 0;
        if (carried == 0) {
            return hex_outcome::none;
        }
        // Carried characters that can no longer begin an escape go out as
        // text; the rest stays the candidate and recognition runs again here.
        const int text = carried_to_write(st, st->hex_buf, carried);
        if (!write_pending_hex_chars(st, text, outbuf, outbytesleft)) {
            return hex_outcome::failed;
        }
        if (*outbytesleft == 0) {
            // The room test that follows every character: input is left.
            st->status = E2BIG;
            return hex_outcome::failed;
        }
    }
}

bool write_pending_hex_chars(conv_state *st, int count, char **outbuf, size_t *outbytesleft) {
    for (int i = 0; i < count; ++i) {
        if (!write_source_incs(st, st->hex_buf, 1, outbuf, outbytesleft)) {
            return false;
        }
        --st->hex_len;
        memmove(st->hex_buf, st->hex_buf + 1, static_cast<size_t>(st->hex_len) * ICV_VALUE_BYTES);
    }
    return true;
}

bool write_pending_hex(conv_state *st, char **outbuf, size_t *outbytesleft) {
    if (!write_source_incs(st, st->hex_buf, static_cast<uint32_t>(st->hex_len), outbuf,
                           outbytesleft)) {
        return false;
    }
    st->hex_len = 0;
    return true;
}
