// The policy for illegal input: discard, substitute or write hex escapes.
#include "generic_iconv.h"

namespace {

void stage_replacement_chars(const conv_state *st, uint32_t *stage, int32_t *stage_len) {
    const encoding_desc *to = st->to_enc;
    for (uint32_t i = 0; i < to->non_id_chars_len / 4; ++i) {
        to->ucs4_to_inc(stage + i, to->non_id_chars + i, 4);
    }
    *stage_len = static_cast<int32_t>(to->non_id_chars_len);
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
        stage_hex_escape(st, stage, stage_len, raw, raw_len, 0);
    } else {
        return false;
    }
    st->status = 0;
    return true;
}
