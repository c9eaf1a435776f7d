// The conversion loop compiled for BIG5 -> glibc's internal form, with the
// decoding codec's operations reached directly: the step that glibc chains
// into every target but UCS-2BE when BIG5-ICV is read.
#include "BIG5_decode.h"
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

    // ASCII and two-byte characters of the decode table in one go; anything
    // else, and everything while escapes are being recognised, takes the full step.
    static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
        if (st->flags & GENERIC_RESTORE_FLAGS) {
            return;
        }
        const bool nul_is_text = !st->via_iconvstr;
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        const unsigned char *const in_start = in;
        const unsigned char *const in_end = in + *inbytesleft;
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        const unsigned char *const out_end = out + *outbytesleft;
        while (in < in_end && out_end - out >= static_cast<ptrdiff_t>(INTERNAL_UNIT)) {
            const unsigned char b0 = in[0];
            if (b0 < MSB) {
                if (b0 == 0 && !nul_is_text) {
                    break;
                }
                store_value(out, b0);
                ++in;
                out += INTERNAL_UNIT;
                continue;
            }
            if (in_end - in < 2 || !is_big5_lead(b0)) {
                break;
            }
            const uint16_t unit = big5_decode_lookup(b0, in[1]);
            if (unit == 0) {
                break;
            }
            store_value(out, unit);
            in += 2;
            out += INTERNAL_UNIT;
        }
        generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
    }
};

} // namespace

const generic_pair_loop big5_internal_pair_loop = {
    &big5_decode_desc, &internal_ucs4_desc, generic_loop::generic_convert<big5_internal_codecs>};
