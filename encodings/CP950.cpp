// The CP950 descriptor. CP950 keeps no private data, has no shift states and
// no wide-character form of its own.
#include "CP950.h"

#include "icv/engine.h"

extern "C" const encoding_desc cp950_desc = {
    ICV_SHARED_TEXT_MEMBERS, // "?", "NI--", "IL--", ASCII digits
    .init_udata = nullptr,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_cp950_char,
    .read_wchar = nullptr,
    .output_char = output_packed_char,
    .output_wchar = nullptr,
    .reset_shift = nullptr,
    .inc_to_ucs4 = cp950_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_cp950_inc,
};
