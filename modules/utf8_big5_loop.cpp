// The bulk path of UTF-8 -> BIG5: ASCII, characters of the table, and those
// BIG5 lacks under the discard and replacement policies, through the kernel
// chosen for this CPU; the full step takes over at anything else, and
// whenever escapes are being recognised.
#include "utf8_big5_pair.h"

#include "big5_lacking.h"
#include "kernels/utf8_kernel.h"

void utf8_big5_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    kernel_cursor c{in, in + *inbytesleft, out, out + *outbytesleft, 0};
    utf8_kernels_active().utf8_big5(
        &c, {st->via_iconvstr != 0, kernel_lacking_of(lacking_policy_of(st))});
    st->num_non_identical += c.non_identical;
    generic_loop::commit_bulk(st, in, c.in, c.out, inbuf, inbytesleft, outbuf, outbytesleft);
}
