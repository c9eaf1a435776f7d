// What one glibc step of the module converts: its two descriptors and the
// behaviour its charset name selects. Made once per step in gconv_init and
// shared, read-only, by every descriptor and thread that uses the step.
#ifndef GCONV_STEP_CONFIG_H
#define GCONV_STEP_CONFIG_H

#include "BIG5_exports.h"

#include <cstdint>

struct step_config {
    const encoding_desc *from;
    const encoding_desc *to;
    int32_t name_flags; // the CONV_* flags the charset name selects
    // Reading into INTERNAL: the escapes the name restores, a run at a time
    // (escape_runs.h), since the engine restores one raw byte per escape.
    int32_t internal_restore_flags;
    int min_bytes_from; // bytes of the shortest and longest input character
    int max_bytes_from;
    int max_bytes_per_char; // most bytes one input character can write
    int held_unit;          // reading: bytes of each held character written at the flush
    // Writing BIG5-HKSCS: a letter and the mark after it are one character,
    // and a letter that ends a call's input is held until the next call.
    bool joins_sequences;
    conv_state plugin_ref;     // holds the step's reference to the module's plug-in
    translit_fn_t translit_fn; // its entry, or null
    bool pointer_guard_known;  // whether a loaded next step's function can be called
    uintptr_t pointer_guard;
};

// The configuration of the step from `from_name` to `to_name` (glibc's upper-case
// names), or null when the module has no such step or memory ran out.
step_config *step_config_open(const char *from_name, const char *to_name);
void step_config_close(step_config *config);

// Whether the step reads BIG5 and restores escapes.
inline bool step_restores(const step_config &config) {
    constexpr int32_t restore = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;
    return ((config.name_flags | config.internal_restore_flags) & restore) != 0;
}

// Whether the step may hold something between calls in its state.
inline bool step_is_stateful(const step_config &config) {
    return step_restores(config) || config.joins_sequences;
}

// The CONV_* flags of one conversion: the name's, with //TRANSLIT and
// //IGNORE (glibc's __GCONV_* descriptor flags) applied.
int32_t step_conv_flags(const step_config &config, int gconv_flags);

#endif
