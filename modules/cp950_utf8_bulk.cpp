// The bulk path of CP950 -> UTF-8: BIG5 -> UTF-8's kernels over CP950's
// decode index, the one of the level chosen for this CPU.
#include "pairs.h"

#include "kernels/utf8_kernel.h"

// The full step takes over at anything else (the single bytes 0x80 and
// 0xFF, illegal input, a cut pair, NUL of a one-shot conversion), at a
// character that does not fit the room, and whenever escapes are being
// recognised.
void cp950_utf8_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                          size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    kernel_cursor c{in, in + *inbytesleft, out, out + *outbytesleft, 0};
    cp950_utf8_kernel_active()(&c, {st->via_iconvstr != 0, kernel_lacking::full_step});
    generic_loop::commit_bulk(st, in, c.in, c.out, inbuf, inbytesleft, outbuf, outbytesleft);
}
