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

int ucs4_to_internal_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t /*ucs4_len*/) {
    if (*ucs4 > 0x10FFFF || (*ucs4 >= 0xD800 && *ucs4 <= 0xDFFF)) {
        return 0;
    }
    *inc = *ucs4;
    return 4;
}

} // namespace

const encoding_desc internal_ucs4_desc = {
    GENERIC_UCS4_NON_ID_CHARS,
    sizeof GENERIC_UCS4_NON_ID_CHARS,
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    ascii_hex_to_int,
    nullptr, // init_udata: the form has no state
    nullptr, // save_udata
    nullptr, // restore_udata
    read_internal_char,
    nullptr, // read_wchar
    output_internal_char,
    nullptr, // output_wchar
    nullptr, // reset_shift
    ucs2_inc_to_ucs4,
    ucs4_to_internal_inc,
};
