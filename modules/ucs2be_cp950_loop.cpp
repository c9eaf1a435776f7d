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

// The code of the UCS-2BE unit at `in`, 0 for NUL and what CP950 lacks.
uint32_t code_at(const unsigned char *in) {
    return cp950_encode_index.code[in[0] << 8 | in[1]];
}

// Stores a code's one or two bytes (two bytes of room); past them.
unsigned char *put_code(unsigned char *out, uint32_t code) {
    const uint32_t len = 1 + (code > 0xFF);
    out[0] = static_cast<unsigned char>(code >> (8 * (len - 1)));
    out[1] = static_cast<unsigned char>(code);
    return out + len;
}

// The two policies for a character CP950 lacks that need neither its bytes
// nor the plug-in are done here, counted as the full step counts them; the
// others are left to the full step.
enum class lacking_policy { full_step, discard, replace };

lacking_policy lacking_policy_of(const conv_state *st) {
    switch (non_id_policy_of(st->flags)) {
    case non_id_policy::discard:
        return lacking_policy::discard;
    case non_id_policy::replace:
        // The replacement text must be one single-byte character.
        return cp950_desc.non_id_chars_len == ICV_VALUE_BYTES && cp950_desc.non_id_chars[0] < 0x80
                   ? lacking_policy::replace
                   : lacking_policy::full_step;
    case non_id_policy::hex:
    case non_id_policy::translit:
        break;
    }
    return lacking_policy::full_step;
}

// Deals with the unit at `in`, which has no code, when it is a character
// CP950 lacks and the policy allows; false when the full step must take it
// (NUL, the byte-order mark, what UCS-2 makes illegal, other policies).
bool replace_lacking(conv_state *st, const unsigned char *in, unsigned char **out,
                     lacking_policy lacking) {
    const uint32_t unit = static_cast<uint32_t>(in[0] << 8 | in[1]);
    if (lacking == lacking_policy::full_step || unit == 0 || unit == 0xFEFF ||
        ucs2_is_illegal(unit)) {
        return false;
    }
    ++st->num_non_identical;
    if (lacking == lacking_policy::replace) {
        *(*out)++ = static_cast<unsigned char>(cp950_desc.non_id_chars[0]);
    }
    return true;
}

} // namespace

// Plain characters, and those CP950 lacks under the discard and replacement
// policies, in one go; the full step takes over at anything else (NUL, the
// byte-order mark, surrogates), and whenever escapes are being recognised.
void ucs2be_cp950_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft) {
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !settle_byte_order(st, *inbuf, *inbytesleft)) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + (*inbytesleft & ~(UNIT - 1));
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    unsigned char *const out_end = out + *outbytesleft;
    // Two bytes of room a character: its bytes are stored without a branch
    // on its length; the last byte of room is left to the full step.
    const lacking_policy lacking = lacking_policy_of(st);
    while (in < in_end && out_end - out >= 2) {
        const uint32_t code = code_at(in);
        if (code != 0) {
            out = put_code(out, code);
        } else if (!replace_lacking(st, in, &out, lacking)) {
            break; // NUL, or a unit the full step must take
        }
        in += UNIT;
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
