// The bulk path of BIG5 -> UTF-8: ASCII and two-byte characters of the
// decode table through the kernel chosen for this CPU; the full step takes
// over at anything else, and whenever escapes are being recognised.
#include "pairs.h"

#include "kernels/utf8_kernel.h"

void big5_utf8_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    kernel_cursor c{in, in + *inbytesleft, out, out + *outbytesleft, 0};
    big5_utf8_kernel_active()(&c, {st->via_iconvstr != 0, kernel_lacking::full_step});
    generic_loop::commit_bulk(st, in, c.in, c.out, inbuf, inbytesleft, outbuf, outbytesleft);
}
