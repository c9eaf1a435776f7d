// Characters the target cannot represent: discarded, written as "NI--" hex
// escapes, transliterated by the plug-in, or replaced; each one is counted.
#include "engine_internal.h"
#include "icv/engine.h"
#include "translit_plugin.h"

#include <cstring>

namespace {

constexpr int TRANSLIT_VALUES = 8;

void stage_non_id_chars(const conv_state *st, uint32_t *stage, int32_t *stage_len) {
    memcpy(stage, st->to_enc->non_id_chars, st->to_enc->non_id_chars_len);
    *stage_len = static_cast<int32_t>(st->to_enc->non_id_chars_len);
}

// Stages the approximation fn gives; false when there is none the target can
// write in full.
bool stage_transliteration(conv_state *st, translit_fn_t fn, uint32_t *stage, int32_t *stage_len,
                           const uint32_t *ucs4, uint32_t ucs4_len) {
    uint32_t out[TRANSLIT_VALUES];
    int32_t out_len;
    if (fn(out, &out_len, ucs4, static_cast<int32_t>(ucs4_len)) == 0) {
        return false;
    }
    // The plug-in is outside the module: a length it could not have written
    // into the buffer counts as no approximation.
    if (out_len < 0 || out_len > static_cast<int32_t>(sizeof out) ||
        out_len % ICV_VALUE_BYTES != 0) {
        return false;
    }
    // Each value is converted on its own; ucs4_to_inc gives at most one inc
    // per value, so the approximation fits the staging area.
    uint32_t *pos = stage;
    for (int32_t i = 0; i < out_len / ICV_VALUE_BYTES; ++i) {
        const int ret = st->to_enc->ucs4_to_inc(pos, out + i, ICV_VALUE_BYTES);
        if (ret <= 0) {
            return false;
        }
        pos += ret / ICV_VALUE_BYTES;
    }
    *stage_len = static_cast<int32_t>((pos - stage) * ICV_VALUE_BYTES);
    return true;
}

// The plug-in's answer first; where the target cannot write it, the plug-in's
// answer for every target (ASCII: “ gives " for a target that lacks “).
bool stage_any_transliteration(conv_state *st, uint32_t *stage, int32_t *stage_len,
                               const uint32_t *ucs4, uint32_t ucs4_len) {
    if (stage_transliteration(st, st->translit_fn, stage, stage_len, ucs4, ucs4_len)) {
        return true;
    }
    const translit_fn_t generic = translit_plugin_generic(st);
    return generic != nullptr &&
           stage_transliteration(st, generic, stage, stage_len, ucs4, ucs4_len);
}

} // namespace

void process_non_identical(conv_state *st, uint32_t *stage, int32_t *stage_len,
                           const unsigned char *raw, size_t raw_len, const uint32_t *ucs4,
                           uint32_t ucs4_len) {
    *stage_len = 0;
    ++st->num_non_identical;
    switch (non_id_policy_of(st->flags)) {
    case non_id_policy::discard:
        return;
    case non_id_policy::hex:
        stage_hex_escape(st, stage, stage_len, raw, raw_len, hex_kind::non_identical);
        return;
    case non_id_policy::translit:
        if (st->translit_fn != nullptr && ucs4_len != 0 &&
            stage_any_transliteration(st, stage, stage_len, ucs4, ucs4_len)) {
            return;
        }
        break;
    case non_id_policy::replace:
        break;
    }
    stage_non_id_chars(st, stage, stage_len);
}
