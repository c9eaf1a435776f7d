// UCS-2BE: 16-bit code units, most significant byte first, no surrogate pairs.
#include "UCS-2.h"

#include "icv/engine.h"

#include <cstdlib>

int init_unicode_udata(void **udata) {
    if (*udata == nullptr) {
        void *block = malloc(BYTE_ORDER_BLOCK);
        if (block == nullptr) {
            errno = ENOMEM;
            return -1;
        }
        *udata = block;
    }
    auto *word = static_cast<byte_order_word *>(*udata);
    word->endian_set = 0;
    word->little_endian = 0;
    word->bom_done = 0;
    return 1;
}

namespace {

// Big-endian: the settled order never sets little_endian.
void put_unit(unsigned char *out, uint32_t unit) {
    out[0] = static_cast<unsigned char>(unit >> 8);
    out[1] = static_cast<unsigned char>(unit);
}

} // namespace

int output_ucs2_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
    auto *word = static_cast<byte_order_word *>(st->to_enc_udata);
    if (!word->endian_set) {
        assign_endianness(word);
    }
    if (word->bom_done) {
        if (outbytesleft < 2) {
            st->status = E2BIG;
            return 0;
        }
        put_unit(out, inc);
        return 2;
    }
    if (outbytesleft < 4) {
        st->status = E2BIG;
        return 0;
    }
    put_unit(out, 0xFEFF);
    word->bom_done = 1;
    put_unit(out + 2, inc);
    return 4;
}

int ucs4_to_ucs2_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    // Reported with the documented text, which names the value width as a type.
    ICV_ASSERT_TEXT(ucs4_len == ICV_VALUE_BYTES, "ucs4_len == sizeof(unsigned)");
    if (ucs2_is_illegal(*ucs4)) {
        return 0;
    }
    *inc = *ucs4;
    return ICV_VALUE_BYTES;
}

// UCS-2BE has no wide-character form and no shift states; its private data
// (the byte-order word) needs no checkpoints.
extern "C" const encoding_desc ucs2be_desc = {
    ICV_SHARED_TEXT_MEMBERS, // "?", "NI--", "IL--", ASCII digits
    .init_udata = init_unicode_udata, .save_udata = nullptr,  .restore_udata = nullptr,
    .read_char = read_ucs2_char,      .read_wchar = nullptr,  .output_char = output_ucs2_char,
    .output_wchar = nullptr,          .reset_shift = nullptr, .inc_to_ucs4 = ucs2_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_ucs2_inc,
};
