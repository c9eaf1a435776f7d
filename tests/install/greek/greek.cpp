// The ISO-8859-7 descriptor; this pair only writes it.
#include "greek.h"

const encoding_desc greek_desc = {
    ICV_SHARED_TEXT_MEMBERS, // "?", "NI--", "IL--", ASCII digits
    .init_udata = nullptr,    .save_udata = nullptr,
    .restore_udata = nullptr, .read_char = nullptr,
    .read_wchar = nullptr,    .output_char = output_greek_char,
    .output_wchar = nullptr,  .reset_shift = nullptr,
    .inc_to_ucs4 = nullptr,   .ucs4_to_inc = ucs4_to_greek_inc,
};
