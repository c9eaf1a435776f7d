// The conversion loop compiled for BIG5 -> UCS-2BE, with the codec operations
// reached directly: no indirect call per character. The engine uses it for
// every state of this pair that has nothing else switched on; other states go
// through the descriptor pointers.
#include "BIG5_decode.h"
#include "UCS-2.h"
#include "generic_loop.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t UNIT = 2; // output bytes of one character

#if defined(__SSE2__)
constexpr size_t ASCII_BLOCK = 16;

// Sixteen ASCII bytes at once, as sixteen code units 00 nn; none may be NUL
// unless NUL is written as a character. False when the block holds anything else.
bool ascii_block(const unsigned char *in, unsigned char *out, bool nul_is_text) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    int other = _mm_movemask_epi8(bytes);
    if (!nul_is_text) {
        other |= _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    }
    if (other != 0) {
        return false;
    }
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(zero, bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi8(zero, bytes));
    return true;
}
#endif

// A run of two-byte characters of the decode table, as far as input and room
// allow; it stops at anything else.
void two_byte_run(const unsigned char **inp, const unsigned char *in_end, unsigned char **outp,
                  const unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    const size_t chars = std::min<size_t>((in_end - in) / 2, (out_end - out) / UNIT);
    const unsigned char *const run_end = in + chars * 2;
    while (in < run_end && is_big5_lead(in[0])) {
        const uint16_t unit = big5_decode_lookup(in[0], in[1]);
        if (unit == 0) {
            break;
        }
        out[0] = static_cast<unsigned char>(unit >> 8);
        out[1] = static_cast<unsigned char>(unit);
        in += 2;
        out += UNIT;
    }
    *inp = in;
    *outp = out;
}

// A run of ASCII bytes, as far as input and room allow; it stops at anything
// else, and at NUL when NUL ends a one-shot conversion.
void ascii_run(const unsigned char **inp, const unsigned char *in_end, unsigned char **outp,
               const unsigned char *out_end, bool nul_is_text) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
#if defined(__SSE2__)
    while (in_end - in >= static_cast<ptrdiff_t>(ASCII_BLOCK) &&
           out_end - out >= static_cast<ptrdiff_t>(ASCII_BLOCK * UNIT) &&
           ascii_block(in, out, nul_is_text)) {
        in += ASCII_BLOCK;
        out += ASCII_BLOCK * UNIT;
    }
#endif
    while (in < in_end && out_end - out >= static_cast<ptrdiff_t>(UNIT) && in[0] < MSB &&
           (in[0] != 0 || nul_is_text)) {
        out[0] = 0;
        out[1] = in[0];
        ++in;
        out += UNIT;
    }
    *inp = in;
    *outp = out;
}

struct big5_ucs2be_codecs {
    static constexpr bool any_state = false;

    // Neither descriptor keeps checkpoints of its private data.
    static void save_source(conv_state *) {}
    static void restore_source(conv_state *) {}

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *) {
        return read_big5_decode_char(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        return big5_decode_inc_to_ucs4(ucs4, ucs4_len, inc);
    }

    static int to_target(conv_state *, uint32_t *stage, const uint32_t *ucs4, uint32_t ucs4_len) {
        return ucs4_to_ucs2_inc(stage, ucs4, ucs4_len);
    }

    // The run is written straight into the caller's buffer and taken back
    // when a character of it does not fit. The UCS-2 writer changes its
    // private data only to settle the byte order, which no roll-back undoes.
    static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                       size_t *outbytesleft) {
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        size_t left = *outbytesleft;
        for (uint32_t i = 0; i < run_len / 4; ++i) {
            const int len = output_ucs2_char(st, run[i], out, left);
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

    // ASCII and two-byte characters of the decode table in one go; the full
    // step takes over at anything else, and whenever escapes are being
    // recognised. The target's byte order is settled by the first full step.
    static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
        const auto *word = static_cast<const byte_order_word *>(st->to_enc_udata);
        if ((st->flags & GENERIC_RESTORE_FLAGS) || !word->endian_set || word->little_endian ||
            !word->bom_done) {
            return;
        }
        const bool nul_is_text = !st->via_iconvstr;
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        const unsigned char *const in_start = in;
        const unsigned char *const in_end = in + *inbytesleft;
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        const unsigned char *const out_end = out + *outbytesleft;
        for (;;) {
            const unsigned char *const before = in;
            two_byte_run(&in, in_end, &out, out_end);
            ascii_run(&in, in_end, &out, out_end, nul_is_text);
            if (in == before) {
                break;
            }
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

size_t convert_big5_ucs2be(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft) {
    return generic_loop::generic_convert<big5_ucs2be_codecs>(st, inbuf, inbytesleft, outbuf,
                                                             outbytesleft);
}

} // namespace

const generic_pair_loop big5_ucs2be_pair_loop = {&big5_decode_desc, &ucs2be_desc,
                                                 convert_big5_ucs2be};
