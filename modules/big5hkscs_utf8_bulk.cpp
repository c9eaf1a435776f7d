// The bulk path of BIG5-HKSCS -> UTF-8: BIG5 -> UTF-8's kernels over
// BIG5-HKSCS's kernel decode index, the one of the level chosen for this CPU,
// and the codes beyond the BMP one at a time between their runs.
#include "pairs.h"

#include "kernels/utf8_kernel.h"

#include <cstring>

namespace {

// The code point of the character at `in` (`left` bytes there), with its
// length in *len; 0 for anything the full step must take: NUL, a cut code,
// illegal input, the four codes of two code points.
[[gnu::always_inline]] inline uint32_t value_at(const unsigned char *in, size_t left, size_t *len) {
    const unsigned char b0 = in[0];
    if (b0 < 0x80) {
        *len = 1;
        return b0;
    }
    if (!is_big5hkscs_lead(b0) || left < 2 || !is_big5hkscs_trail(in[1])) {
        return 0;
    }
    *len = 2;
    return big5hkscs_decode_lookup(b0, in[1]);
}

} // namespace

// The kernels take ASCII and the codes of BMP code points; the codes beyond
// the BMP are written here between their runs. The full step takes over at
// anything else (NUL of a one-shot conversion, a cut code, illegal input,
// the four codes of two code points), at a character that does not fit the
// room, and whenever escapes are being recognised.
void big5hkscs_utf8_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                              size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_end = in + *inbytesleft;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    kernel_cursor c{in, in_end, out, out + *outbytesleft, 0};
    const kernel_policy policy{st->via_iconvstr != 0, kernel_lacking::full_step};
    const kernel_fn kernel = big5hkscs_utf8_kernel_active();
    for (;;) {
        kernel(&c, policy);
        size_t len = 0;
        const uint32_t value =
            c.in == in_end ? 0 : value_at(c.in, static_cast<size_t>(in_end - c.in), &len);
        unsigned char mb[4];
        const size_t out_len = value < 0x10000 ? 0 : utf8_encode(value, mb);
        if (out_len == 0 || static_cast<size_t>(c.out_end - c.out) < out_len) {
            break; // what the full step takes, or a character without room
        }
        memcpy(c.out, mb, out_len);
        c.out += out_len;
        c.in += len;
    }
    generic_loop::commit_bulk(st, in, c.in, c.out, inbuf, inbytesleft, outbuf, outbytesleft);
}
