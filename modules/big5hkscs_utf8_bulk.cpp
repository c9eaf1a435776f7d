// The bulk path of BIG5-HKSCS -> UTF-8: BIG5 -> UTF-8's kernels over
// BIG5-HKSCS's kernel decode index, the one of the level chosen for this CPU,
// and the codes beyond the BMP one at a time between their runs.
#include "pairs.h"

#include "kernels/utf8_kernel.h"

#include <cstring>

namespace {

// Writes the character at c->in when it is one beyond the BMP and there is
// room for it; false for anything else.
bool write_beyond_bmp(kernel_cursor *c) {
    size_t len = 0;
    const uint32_t value = c->in == c->in_end || c->in[0] < 0x80
                               ? 0
                               : big5_family_source<big5hkscs_reader>::value_at(
                                     c->in, static_cast<size_t>(c->in_end - c->in), &len);
    unsigned char mb[4];
    const size_t out_len = value < 0x10000 ? 0 : utf8_encode(value, mb);
    if (out_len == 0 || static_cast<size_t>(c->out_end - c->out) < out_len) {
        return false; // what the full step takes, or a character without room
    }
    memcpy(c->out, mb, out_len);
    c->out += out_len;
    c->in += len;
    return true;
}

} // namespace

// The kernels take ASCII and the codes of BMP code points; the codes beyond
// the BMP are written here between their runs. The full step takes over at
// anything else (NUL of a one-shot conversion, a cut code, illegal input,
// the four codes of two code points), at a character that does not fit the
// room, and whenever escapes are being recognised.
void big5hkscs_utf8_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                              size_t *outbytesleft) {
    const kernel_policy policy{st->via_iconvstr != 0, kernel_lacking::full_step};
    const kernel_fn kernel = big5hkscs_utf8_kernel_active();
    run_kernel_bulk(st, inbuf, inbytesleft, outbuf, outbytesleft, [&](kernel_cursor *c) {
        do {
            kernel(c, policy);
        } while (write_beyond_bmp(c));
    });
}
