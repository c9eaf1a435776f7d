// The descriptor of glibc's internal UCS-4 form.
#include "internal_ucs4.h"

#include "UCS-2.h"
#include "icv/engine.h"

namespace {

int output_internal_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
    if (outbytesleft < INTERNAL_UNIT) {
        st->status = E2BIG;
        return 0;
    }
    memcpy(out, &inc, sizeof inc);
    return static_cast<int>(INTERNAL_UNIT);
}

// Every value of a character (a code of BIG5-HKSCS decodes to two).
int ucs4_to_internal_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    const uint32_t count = ucs4_len / ICV_VALUE_BYTES;
    for (uint32_t i = 0; i < count; ++i) {
        if (!internal_is_char(ucs4[i])) {
            return 0;
        }
        inc[i] = ucs4[i];
    }
    return static_cast<int>(count * ICV_VALUE_BYTES);
}

} // namespace

// The form has no state, no wide characters and no shift states.
const encoding_desc internal_ucs4_desc = {
    ICV_SHARED_TEXT_MEMBERS, // "?", "NI--", "IL--", ASCII digits
    .init_udata = nullptr,           .save_udata = nullptr,
    .restore_udata = nullptr,        .read_char = read_internal_char,
    .read_wchar = nullptr,           .output_char = output_internal_char,
    .output_wchar = nullptr,         .reset_shift = nullptr,
    .inc_to_ucs4 = ucs2_inc_to_ucs4, .ucs4_to_inc = ucs4_to_internal_inc,
};
