// The BIG5-HKSCS descriptor. BIG5-HKSCS keeps no private data, has no shift states and
// no wide-character form of its own.
#include "BIG5-HKSCS.h"

#include "icv/engine.h"

extern "C" const encoding_desc big5hkscs_desc = {
    ICV_SHARED_TEXT_MEMBERS, // "?", "NI--", "IL--", ASCII digits
    .init_udata = nullptr,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_big5hkscs_char,
    .read_wchar = nullptr,
    .output_char = output_packed_char,
    .output_wchar = nullptr,
    .reset_shift = nullptr,
    .inc_to_ucs4 = big5hkscs_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_big5hkscs_inc,
};
