// What a bulk path that writes BIG5 or a variant through the block kernels
// does with a character the target lacks: the kit's lacking_policy
// (icv/kit.h) as the kernels take it. Not for the kernel sources, which
// include nothing with inline functions.
#ifndef BIG5_LACKING_H
#define BIG5_LACKING_H

#include "BIG5.h"
#include "big5_store_index.h"
#include "icv/kit.h"
#include "kernels/bulk_kernel.h"

// The policy as the block kernels take it. They write the replacement byte
// of the store index, so any other replacement text goes to the full step.
inline kernel_lacking kernel_lacking_of(lacking_policy lacking,
                                        const encoding_desc &target = big5_desc) {
    if (lacking == lacking_policy::discard) {
        return kernel_lacking::discard;
    }
    if (lacking == lacking_policy::replace && target.non_id_chars[0] == BIG5_STORE_REPLACEMENT) {
        return kernel_lacking::replace;
    }
    return kernel_lacking::full_step;
}

#endif
