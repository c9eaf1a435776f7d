// The conversion loop compiled for BIG5 -> glibc's internal form, with the
// decoding codec's operations reached directly: the step that glibc chains
// into every target but UCS-2BE when BIG5-ICV is read.
#include "BIG5_decode.h"
#include "from_big5_family_bulk.h"
#include "gconv_pairs.h"
#include "icv/engine_loop.h"
#include "icv/inline_codecs.h"
#include "internal_ucs4.h"

namespace {

void store_value(unsigned char *out, uint32_t value) {
    memcpy(out, &value, sizeof value);
}

struct big5_internal_codecs : generic_loop::no_source_checkpoints {
    static constexpr bool any_state = false;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *) {
        return read_big5_decode_char(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        return big5_decode_inc_to_ucs4(ucs4, ucs4_len, inc);
    }

    // Every value the decode table gives is a character of the BMP.
    static int to_target(conv_state *, uint32_t *stage, const uint32_t *ucs4, uint32_t) {
        *stage = *ucs4;
        return static_cast<int>(INTERNAL_UNIT);
    }

    static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                       size_t *outbytesleft) {
        const size_t bytes = run_len / ICV_VALUE_BYTES * INTERNAL_UNIT;
        if (*outbytesleft < bytes) {
            st->status = E2BIG;
            return false;
        }
        for (uint32_t i = 0; i < run_len / ICV_VALUE_BYTES; ++i) {
            store_value(reinterpret_cast<unsigned char *>(*outbuf) + i * INTERNAL_UNIT, run[i]);
        }
        *outbuf += bytes;
        *outbytesleft -= bytes;
        return true;
    }

    // ASCII and two-byte characters of the decode table in one go
    // (modules/from_big5_family_bulk.h, the internal form being UCS-4LE on
    // this host); anything else, and everything while escapes are being
    // recognised, takes the full step.
    static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
        to_ucs4le_bulk<big5_decode_reader>::run(st, inbuf, inbytesleft, outbuf, outbytesleft);
    }
};

} // namespace

const generic_pair_loop big5_internal_pair_loop = {
    &big5_decode_desc, &internal_ucs4_desc, generic_loop::generic_convert<big5_internal_codecs>};
