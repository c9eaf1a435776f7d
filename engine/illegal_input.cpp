// The policy for illegal input: discard, substitute or write hex escapes.
#include "engine_internal.h"
#include "icv/engine.h"

namespace {

// The replacement values are UCS-4 values and valid target incs alike; each
// must convert to exactly one inc.
void stage_replacement_chars(const conv_state *st, uint32_t *stage, int32_t *stage_len) {
    const encoding_desc *to = st->to_enc;
    const uint32_t count = to->non_id_chars_len / ICV_VALUE_BYTES;
    for (uint32_t i = 0; i < count; ++i) {
        const int len = to->ucs4_to_inc(stage + i, to->non_id_chars + i, ICV_VALUE_BYTES);
        ICV_ASSERT(len == ICV_VALUE_BYTES);
    }
    *stage_len = static_cast<int32_t>(count * ICV_VALUE_BYTES);
}

} // namespace

// Stages what replaces an illegal character; false when no policy is chosen.
bool apply_illegal_policy(conv_state *st, uint32_t *stage, int32_t *stage_len,
                          const unsigned char *raw, size_t raw_len) {
    *stage_len = 0;
    if (st->flags & CONV_ILLEGAL_DISCARD) {
        // nothing is staged
    } else if (st->flags & CONV_ILLEGAL_SUBST) {
        stage_replacement_chars(st, stage, stage_len);
    } else if (st->flags & CONV_ILLEGAL_REPLACE_HEX) {
        stage_hex_escape(st, stage, stage_len, raw, raw_len, hex_kind::illegal);
    } else {
        return false;
    }
    st->status = 0;
    return true;
}
