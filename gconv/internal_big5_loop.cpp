// The conversion loop compiled for glibc's internal UCS-4 form -> BIG5, with
// the codec operations inlined, as the module has for UCS-2BE -> BIG5: the
// step that glibc chains every other source into.
#include "BIG5.h"
#include "generic_loop.h"
#include "internal_ucs4.h"

#include "gconv_pairs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Eight ASCII values at once (none of them NUL unless NUL is written as a
// character); returns the values converted (8 or 0).
size_t ascii_block(const unsigned char *in, unsigned char *out) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    const __m128i high_bits = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
    const __m128i any_high =
        _mm_or_si128(_mm_and_si128(lo, high_bits), _mm_and_si128(hi, high_bits));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any_high, _mm_setzero_si128())) != 0xFFFF) {
        return 0;
    }
    const __m128i words = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(words, words));
    return 8;
}
#endif

// What the bulk path does with a character BIG5 lacks, as the module's own
// loop does: discard or replace it here, else leave it to the full step.
enum class lacking_policy { full_step, discard, replace };

lacking_policy lacking_policy_of(const conv_state *st) {
    if (st->flags & CONV_NON_ID_DISCARD) {
        return lacking_policy::discard;
    }
    if (st->flags & (CONV_NON_ID_REPLACE_HEX | CONV_NON_ID_TRANSLIT)) {
        return lacking_policy::full_step;
    }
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
            const uint32_t value = internal_load(in);
            if (value < MSB) {
                if (value == 0 && !nul_is_text) {
                    break;
                }
#if defined(__SSE2__)
                if (nul_is_text && in_end - in >= 32 && out_end - out >= 8 &&
                    ascii_block(in, out)) {
                    in += 32;
                    out += 8;
                    continue;
                }
#endif
                *out++ = static_cast<unsigned char>(value);
                in += INTERNAL_UNIT;
                continue;
            }
            const uint16_t code = big5_index_lookup(value);
            if (code != 0) {
                if (out_end - out < 2) {
                    break;
                }
                out[0] = static_cast<unsigned char>(code >> 8);
                out[1] = static_cast<unsigned char>(code);
                out += 2;
                in += INTERNAL_UNIT;
                continue;
            }
            if (lacking == lacking_policy::full_step || !internal_is_ucs2(value) ||
                value == 0xFEFF) {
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
