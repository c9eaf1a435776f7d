// The frame of a bulk path that is one kernel call (kernels/bulk_kernel.h):
// the kernel converts what it can of the input into the room, counting
// the characters it replaced or discarded.
#ifndef MODULES_KERNEL_BULK_H
#define MODULES_KERNEL_BULK_H

#include "icv/kit.h"
#include "kernels/bulk_kernel.h"

// kernel(kernel_cursor *) runs the kernel on the cursor.
template <class Kernel>
inline void run_kernel_bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft, Kernel &&kernel) {
    icv::run_bulk(st, inbuf, inbytesleft, outbuf, outbytesleft, 1,
                  [st, &kernel](const unsigned char **in, const unsigned char *in_end,
                                unsigned char **out, unsigned char *out_end) {
                      kernel_cursor c{*in, in_end, *out, out_end, 0};
                      kernel(&c);
                      st->num_non_identical += c.non_identical;
                      *in = c.in;
                      *out = c.out;
                  });
}

#endif
