// The conversion loop compiled for glibc's internal UCS-4 form -> BIG5, with
// the codec operations inlined, as the module has for UCS-2BE -> BIG5: the
// step that glibc chains every other source into.
#include "BIG5.h"
#include "generic_loop.h"
#include "internal_ucs4.h"

#include "gconv_pairs.h"

namespace {

// A run of ASCII and characters of the table, while there is room for two
// bytes: one load from the index and no branch that text makes hard to
// predict. Stops before anything else (or before a NUL that ends the text).
void table_run(const unsigned char **inp, const unsigned char *in_end, unsigned char **outp,
               const unsigned char *out_end, bool nul_is_text) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    while (in_end - in >= static_cast<ptrdiff_t>(INTERNAL_UNIT) && out_end - out >= 2) {
        const uint32_t value = internal_load(in);
        // ASCII is written as the first byte of the pair, a table code as
        // both; chosen by mask, since the text mixes the two unpredictably.
        const uint32_t ascii = value < MSB ? 1 : 0;
        const uint32_t code = big5_forward_index.code[value & 0xFFFF];
        const uint32_t pair = ((0u - ascii) & (value << 8)) | ((ascii - 1) & code);
        if (value > 0xFFFF || (pair == 0 && (value != 0 || !nul_is_text))) {
            break;
        }
        out[0] = static_cast<unsigned char>(pair >> 8);
        out[1] = static_cast<unsigned char>(pair);
        out += 2 - ascii;
        in += INTERNAL_UNIT;
    }
    *inp = in;
    *outp = out;
}

// What the bulk path does with a character BIG5 lacks, as the module's own
// loop does: discard or replace it here, else leave it to the full step.
enum class lacking_policy { full_step, discard, replace };

lacking_policy lacking_policy_of(const conv_state *st) {
    switch (non_id_policy_of(st->flags)) {
    case non_id_policy::discard:
        return lacking_policy::discard;
    case non_id_policy::hex:
    case non_id_policy::translit:
        return lacking_policy::full_step;
    case non_id_policy::replace:
        break;
    }
    // The replacement text must be one single-byte character.
    return big5_desc.non_id_chars_len == 4 && big5_desc.non_id_chars[0] < MSB
               ? lacking_policy::replace
               : lacking_policy::full_step;
}

struct internal_big5_codecs {
    static constexpr bool any_state = false;

    static void save_source(conv_state *) {}
    static void restore_source(conv_state *) {}

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *) {
        return read_internal_char(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        *ucs4 = inc;
        *ucs4_len = 4;
        return 4;
    }

    static int to_target(conv_state *, uint32_t *stage, const uint32_t *ucs4, uint32_t ucs4_len) {
        return ucs4_to_big5_inc(stage, ucs4, ucs4_len);
    }

    static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                       size_t *outbytesleft) {
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        size_t left = *outbytesleft;
        for (uint32_t i = 0; i < run_len / 4; ++i) {
            const int len = output_big5_char(st, run[i], out, left);
            if (len <= 0) {
                return false;
            }
            out += len;
            left -= static_cast<size_t>(len);
        }
        *outbuf = reinterpret_cast<char *>(out);
        *outbytesleft = left;
        return true;
    }

    // ASCII, characters of the table, and those BIG5 lacks under the discard
    // and replacement policies, in one go; anything else takes the full step.
    static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
        if (st->flags & GENERIC_RESTORE_FLAGS) {
            return;
        }
        const bool nul_is_text = !st->via_iconvstr;
        const lacking_policy lacking = lacking_policy_of(st);
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        const unsigned char *const in_start = in;
        const unsigned char *const in_end = in + (*inbytesleft & ~(INTERNAL_UNIT - 1));
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        const unsigned char *const out_end = out + *outbytesleft;
        while (in < in_end && out < out_end) {
            table_run(&in, in_end, &out, out_end, nul_is_text);
            if (in == in_end || out == out_end) {
                break;
            }
            const uint32_t value = internal_load(in);
            if (value < MSB) {
                if (value == 0 && !nul_is_text) {
                    break;
                }
                *out++ = static_cast<unsigned char>(value); // the last byte of room
                in += INTERNAL_UNIT;
                continue;
            }
            if (big5_index_lookup(value) != 0 || lacking == lacking_policy::full_step ||
                !internal_is_ucs2(value) || value == 0xFEFF) {
                break;
            }
            ++st->num_non_identical;
            if (lacking == lacking_policy::replace) {
                *out++ = static_cast<unsigned char>(big5_desc.non_id_chars[0]);
            }
            in += INTERNAL_UNIT;
        }
        if (in != in_start) {
            st->hex_raw_len = 0;
        }
        *inbytesleft -= static_cast<size_t>(in - in_start);
        *inbuf = const_cast<char *>(reinterpret_cast<const char *>(in));
        *outbytesleft -= static_cast<size_t>(out - reinterpret_cast<unsigned char *>(*outbuf));
        *outbuf = reinterpret_cast<char *>(out);
    }
};

size_t convert_internal_big5(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    return generic_loop::generic_convert<internal_big5_codecs>(st, inbuf, inbytesleft, outbuf,
                                                               outbytesleft);
}

} // namespace

const generic_pair_loop internal_big5_pair_loop = {&internal_ucs4_desc, &big5_desc,
                                                   convert_internal_big5};
