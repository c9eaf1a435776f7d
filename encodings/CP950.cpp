// The CP950 descriptor. CP950 keeps no private data, has no shift states and
// no wide-character form of its own.
#include "CP950.h"

#include "icv/engine.h"

extern "C" const encoding_desc cp950_desc = {
    .non_id_chars = GENERIC_UCS4_NON_ID_CHARS,
    .non_id_chars_len = sizeof GENERIC_UCS4_NON_ID_CHARS,
    .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .non_id_prefix_len = sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .illegal_prefix_len = sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .hex_to_int = ascii_hex_to_int,
    .init_udata = nullptr,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_cp950_char,
    .read_wchar = nullptr,
    .output_char = output_cp950_char,
    .output_wchar = nullptr,
    .reset_shift = nullptr,
    .inc_to_ucs4 = cp950_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_cp950_inc,
};
