// The conversion loop compiled for glibc's internal form -> BIG5-HKSCS: the
// step that glibc chains every source into when BIG5-HKSCS-ICV is written.
// Its reader looks one value past U+00CA and U+00EA, so that a letter and
// the mark after it are written as their one code.
#include "BIG5-HKSCS.h"
#include "gconv_pairs.h"
#include "hkscs_sequences.h"
#include "icv/kit.h"
#include "internal_ucs4.h"

namespace {

// When the input ends after a letter, the mark may begin the next call: the
// letter is cut input, which the step holds (step_convert.h). A letter
// before a cut value waits with it.
struct internal_hkscs_reader : generic_loop::no_source_checkpoints {
    static constexpr const encoding_desc *desc = &internal_ucs4_desc;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc) {
        const size_t len = read_internal_char(st, in, inbytesleft, inc);
        if (st->status != 0 || !is_hkscs_sequence_letter(*inc)) {
            return len;
        }
        if (inbytesleft - len < INTERNAL_UNIT) {
            st->status = EINVAL;
            return 0;
        }
        const int i = hkscs_sequence_index(*inc, internal_load(in + len));
        if (i < 0) {
            return len;
        }
        *inc = HKSCS_SEQUENCE_INC + static_cast<uint32_t>(i);
        return 2 * INTERNAL_UNIT;
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        const uint32_t i = inc - HKSCS_SEQUENCE_INC;
        if (i < std::size(BIG5HKSCS_SEQUENCES)) {
            ucs4[0] = BIG5HKSCS_SEQUENCES[i].base;
            ucs4[1] = BIG5HKSCS_SEQUENCES[i].mark;
            *ucs4_len = 2 * ICV_VALUE_BYTES;
            return 2 * ICV_VALUE_BYTES;
        }
        *ucs4 = inc;
        *ucs4_len = ICV_VALUE_BYTES;
        return ICV_VALUE_BYTES;
    }
};

// The bytes of a code: one for ASCII, else two.
unsigned char *put_code(unsigned char *out, uint32_t code) {
    if (code > 0xFF) {
        *out++ = static_cast<unsigned char>(code >> 8);
    }
    *out++ = static_cast<unsigned char>(code);
    return out;
}

// ASCII and the characters of the index in one go, while there is room for
// two bytes; the letters that may begin a sequence, the byte-order mark and
// anything the index lacks take the full step.
struct internal_big5hkscs_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        if (st->flags & GENERIC_RESTORE_FLAGS) {
            return;
        }
        const bool nul_is_text = !st->via_iconvstr;
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        const unsigned char *const in_start = in;
        const unsigned char *const in_end = in + (*inbytesleft & ~(INTERNAL_UNIT - 1));
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        const unsigned char *const out_end = out + *outbytesleft;
        while (in < in_end && out_end - out >= 2) {
            const uint32_t value = internal_load(in);
            uint32_t code = value;
            if (value >= 0x80) {
                code = is_hkscs_sequence_letter(value) || !internal_is_char(value)
                           ? 0
                           : big5hkscs_encode_lookup(value);
                if (code == 0) {
                    break;
                }
            } else if (value == 0 && !nul_is_text) {
                break;
            }
            out = put_code(out, code);
            in += INTERNAL_UNIT;
        }
        generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
    }
};

using internal_big5hkscs =
    icv::pair<internal_hkscs_reader, big5hkscs_writer, internal_big5hkscs_bulk>;

} // namespace

const generic_pair_loop internal_big5hkscs_pair_loop = internal_big5hkscs::loop;
