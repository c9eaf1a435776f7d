// The ISO-8859-1 descriptor. Reading is there for a state that reads
// ISO-8859-1; this example's pair only writes it.
#include "latin1.h"

namespace {

size_t read_latin1_char(conv_state *st, const unsigned char *in, size_t /*inbytesleft*/,
                        uint32_t *inc) {
    if (st->status == 0) {
        *inc = in[0];
    }
    return 1;
}

int latin1_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    *ucs4 = inc;
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

} // namespace

const encoding_desc latin1_desc = {
    ICV_SHARED_TEXT_MEMBERS, // "?", "NI--", "IL--", ASCII digits
    .init_udata = nullptr,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_latin1_char,
    .read_wchar = nullptr,
    .output_char = output_latin1_char,
    .output_wchar = nullptr,
    .reset_shift = nullptr,
    .inc_to_ucs4 = latin1_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_latin1_inc,
};
