// BIG5: ASCII as single bytes, other characters as a lead byte 0xA1-0xFE and
// a trail byte 0x40-0x7E or 0xA1-0xFE, looked up in the mapping tables.
#include "BIG5.h"

#include "icv/engine.h"

namespace {

// One or two BIG5 bytes to a UCS-4 value; false when the table has no row.
bool big5_to_ucs4(const unsigned char *mb, size_t len, uint32_t *ucs4) {
    // The text is the one reported; read with && before || it would not
    // require mb for two bytes, which the check does.
    ICV_ASSERT_TEXT(mb && ((len == 1 && *mb < ASCII_END) || len == 2),
                    "mb && (len == 1 && *mb < ASCII_END) || len == 2");
    if (len == 1) {
        *ucs4 = mb[0];
        return true;
    }
    const int row = binsearch(mb_to_inc(mb, 2), big5_unicode_tab, BIG5_UNICODE_TAB_ROWS);
    if (row < 0) {
        return false;
    }
    *ucs4 = big5_unicode_tab[row].value;
    return true;
}

} // namespace

int binsearch(uint32_t key, const map_row *tab, int rows) {
    int lo = 0;
    int hi = rows - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (key < tab[mid].key) {
            hi = mid - 1;
        } else if (key > tab[mid].key) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    return -1;
}

size_t read_big5_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                      uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    size_t ret_len;
    const unsigned char b0 = inbuf[0];
    if (b0 < ASCII_END) {
        ret_len = 1;
    } else if (!is_big5_lead(b0)) {
        st->status = EILSEQ;
        ret_len = 1;
    } else if (inbytesleft < 2) {
        st->status = EINVAL;
        ret_len = 0;
    } else {
        // An illegal trail byte is taken together with its lead byte.
        if (!is_big5_trail(inbuf[1])) {
            st->status = EILSEQ;
        }
        ret_len = 2;
    }
    if (st->status == 0) {
        ICV_ASSERT(ret_len);
        *inc = mb_to_inc(inbuf, ret_len);
    }
    return ret_len;
}

int big5_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    unsigned char mb[4];
    const size_t len = inc_to_mb(inc, mb);
    if (!big5_to_ucs4(mb, len, ucs4)) {
        return 0;
    }
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

// BIG5 keeps no private data and has no shift states.
extern "C" const encoding_desc big5_desc = {
    ICV_SHARED_TEXT_MEMBERS, // "?", "NI--", "IL--", ASCII digits
    .init_udata = nullptr,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_big5_char,
    .read_wchar = read_big5_wchar,
    .output_char = output_big5_char,
    .output_wchar = output_big5_wchar,
    .reset_shift = nullptr,
    .inc_to_ucs4 = big5_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_big5_inc,
};
