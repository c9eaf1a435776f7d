// The bulk path of UCS-2BE -> CP950: ASCII and the characters of the encode
// index, before the engine's full step takes over.
#include "ucs2be_cp950_pair.h"

namespace {

constexpr size_t UNIT = 2;

// Settles the byte-order word as the first read of a code unit would, so
// that a call's first character need not take the full step; true when the
// order is big-endian. With no whole unit in the input the word is left for
// the full step, which then reports the cut unit without settling it.
bool settle_byte_order(conv_state *st, const char *in, size_t inbytesleft) {
    auto *word = static_cast<byte_order_word *>(st->from_enc_udata);
    if (!word->endian_set) {
        if (inbytesleft < UNIT) {
            return false;
        }
        set_endianness(word, reinterpret_cast<const unsigned char *>(in));
    }
    return !word->little_endian;
}

} // namespace

// The full step takes over at anything else (a character CP950 lacks, the
// byte-order mark, surrogates, NUL of a one-shot conversion), and whenever
// escapes are being recognised.
void ucs2be_cp950_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft) {
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !settle_byte_order(st, *inbuf, *inbytesleft)) {
        return;
    }
    const bool nul_is_text = !st->via_iconvstr;
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + (*inbytesleft & ~(UNIT - 1));
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    unsigned char *const out_end = out + *outbytesleft;
    while (in < in_end && out < out_end) {
        const uint32_t unit = static_cast<uint32_t>(in[0] << 8 | in[1]);
        if (unit < 0x80) {
            if (unit == 0 && !nul_is_text) {
                break;
            }
            *out++ = static_cast<unsigned char>(unit);
        } else {
            const uint32_t code = cp950_encode_index.code[unit];
            if (code == 0) {
                break;
            }
            if (code < 0x100) {
                *out++ = static_cast<unsigned char>(code);
            } else {
                if (out_end - out < 2) {
                    break;
                }
                out[0] = static_cast<unsigned char>(code >> 8);
                out[1] = static_cast<unsigned char>(code);
                out += 2;
            }
        }
        in += UNIT;
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
