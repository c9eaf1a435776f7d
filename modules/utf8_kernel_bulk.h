// The bulk path of UTF-8 -> BIG5 or a variant through the UTF-8 kernels:
// ASCII, characters of the target's store index, and those the target lacks
// under the discard and replacement policies, through the kernel chosen for
// this CPU; the full step takes over at anything else, and whenever escapes
// are being recognised.
#ifndef MODULES_UTF8_KERNEL_BULK_H
#define MODULES_UTF8_KERNEL_BULK_H

#include "big5_lacking.h"
#include "kernels/utf8_kernel.h"

inline void utf8_kernel_bulk(const encoding_desc &target, const big5_store_index_t &store,
                             conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    kernel_cursor c{in, in + *inbytesleft, out, out + *outbytesleft, 0};
    const kernel_lacking lacking = kernel_lacking_of(lacking_policy_of(st, target), target);
    utf8_big5_kernel_active()(&c, {st->via_iconvstr != 0, lacking, &store});
    st->num_non_identical += c.non_identical;
    generic_loop::commit_bulk(st, in, c.in, c.out, inbuf, inbytesleft, outbuf, outbytesleft);
}

#endif
