// The BIG5 descriptor of decoding modules: BIG5 read with the decode reader
// and the full decode table, written as big5_desc writes it.
#include "BIG5_decode.h"

#include "icv/engine.h"

extern "C" const encoding_desc big5_decode_desc = {
    ICV_SHARED_TEXT_MEMBERS, // "?", "NI--", "IL--", ASCII digits
    .init_udata = nullptr,   // BIG5 keeps no private data
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_big5_decode_char,
    .read_wchar = read_big5_wchar,
    .output_char = output_big5_char,
    .output_wchar = output_big5_wchar,
    .reset_shift = nullptr, // no shift states
    .inc_to_ucs4 = big5_decode_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_big5_inc,
};
