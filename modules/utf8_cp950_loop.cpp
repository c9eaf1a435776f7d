// The bulk path of UTF-8 -> CP950: ASCII and the characters of the encode
// index, one at a time, before the engine's full step takes over.
#include "utf8_cp950_pair.h"

#include "variant_bulk_steps.h"

namespace {

// The CP950 code of the well-formed character at `in` (`left` bytes there),
// with its length in *len; 0 for anything the full step must take: NUL,
// ill-formed or cut input, the byte-order mark, what CP950 lacks.
[[gnu::always_inline]] inline uint32_t code_at(const unsigned char *in, size_t left, size_t *len) {
    if (in[0] < 0x80) {
        *len = 1;
        return in[0];
    }
    bool cut = false;
    size_t illegal = 0;
    *len = utf8_sequence(in, left, &cut, &illegal);
    if (*len == 0 || *len == 4) {
        return 0; // every CP950 character lies in the BMP
    }
    const uint32_t value = utf8_value(in, *len);
    return value == UTF8_BOM ? 0 : cp950_encode_lookup(value);
}

// Stores a code's one or two bytes; past them.
unsigned char *put_code(unsigned char *out, uint32_t code) {
    if (code > 0xFF) {
        *out++ = static_cast<unsigned char>(code >> 8);
    }
    *out++ = static_cast<unsigned char>(code);
    return out;
}

} // namespace

// The full step takes over at anything else, at a character that does not
// fit the room, and whenever escapes are being recognised.
void utf8_cp950_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                          size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + *inbytesleft;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    unsigned char *const out_end = out + *outbytesleft;
    // With eight bytes of input and of room, no character needs a test of
    // either: ASCII up to eight bytes at a time, then a run of characters,
    // those of three bytes read with one word.
    while (in_end - in >= 8 && out_end - out >= 8) {
        if (const size_t ascii = variant_bulk::copy_ascii_prefix(in, out); ascii != 0) {
            in += ascii;
            out += ascii;
            continue;
        }
        do {
            size_t len = 3;
            uint32_t code = 0;
            if (const uint32_t value = variant_bulk::three_byte_value(in);
                value != 0 && value != UTF8_BOM) {
                code = cp950_encode_lookup(value);
            } else {
                code = code_at(in, 8, &len);
            }
            if (code == 0) {
                goto careful;
            }
            if (code > 0xFF) {
                *out++ = static_cast<unsigned char>(code >> 8);
            }
            *out++ = static_cast<unsigned char>(code);
            in += len;
        } while (in_end - in >= 8 && out_end - out >= 8 && in[0] >= 0x80);
    }
careful:
    while (in < in_end) {
        size_t len = 0;
        const uint32_t code = code_at(in, static_cast<size_t>(in_end - in), &len);
        if (code == 0 || out_end - out < 1 + (code > 0xFF)) {
            break;
        }
        out = put_code(out, code);
        in += len;
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
