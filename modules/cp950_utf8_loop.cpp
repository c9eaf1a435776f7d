// The bulk path of CP950 -> UTF-8: ASCII and the pairs of the decode index,
// one at a time, before the engine's full step takes over.
#include "cp950_utf8_pair.h"

#include "variant_bulk_steps.h"

namespace {

// The value of the character at `in` (`left` bytes there), with its length
// in *len; 0 for anything the full step must take: NUL, the single bytes
// 0x80 and 0xFF, a cut pair, illegal input.
[[gnu::always_inline]] inline uint32_t value_at(const unsigned char *in, size_t left, size_t *len) {
    const unsigned char b0 = in[0];
    if (b0 < 0x80) {
        *len = 1;
        return b0;
    }
    if (!is_cp950_lead(b0) || left < 2 || !is_cp950_trail(in[1])) {
        return 0;
    }
    *len = 2;
    return cp950_decode_lookup(b0, in[1]);
}

} // namespace

// The full step takes over at anything else, at a character that does not
// fit the room, and whenever escapes are being recognised.
void cp950_utf8_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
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
    // either: ASCII up to eight bytes at a time, then a run of pairs. The
    // decode index is 0 wherever a byte after 0x80-0xFF makes no character
    // (0x80 and 0xFF themselves, a byte that is no trail byte).
    while (in_end - in >= 8 && out_end - out >= 8) {
        if (const size_t ascii = variant_bulk::copy_ascii_prefix(in, out); ascii != 0) {
            in += ascii;
            out += ascii;
            continue;
        }
        if (in[0] < 0x80) {
            break; // NUL
        }
        do {
            const uint32_t value = cp950_decode_lookup(in[0], in[1]);
            if (value == 0) {
                goto careful;
            }
            out = value >= 0x800 ? variant_bulk::put_three_bytes(out, value)
                                 : out + utf8_encode(value, out);
            in += 2;
        } while (in_end - in >= 8 && out_end - out >= 8 && in[0] >= 0x80);
    }
careful:
    while (in < in_end) {
        size_t len = 0;
        const uint32_t value = value_at(in, static_cast<size_t>(in_end - in), &len);
        if (value == 0) {
            break;
        }
        unsigned char mb[4];
        const size_t out_len = utf8_encode(value, mb);
        if (static_cast<size_t>(out_end - out) < out_len) {
            break;
        }
        for (size_t i = 0; i < out_len; ++i) {
            *out++ = mb[i];
        }
        in += len;
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
