// What the compiled loops that write BIG5 or a variant (the modules' pairs
// and the gconv step) share: what a bulk path does with a character the
// target lacks. Not for the kernel sources, which
// include nothing with inline functions.
#ifndef BIG5_LACKING_H
#define BIG5_LACKING_H

#include "BIG5.h"
#include "big5_store_index.h"
#include "icv/engine.h"
#include "icv/inline_codecs.h"
#include "kernels/bulk_kernel.h"

// The two policies that need neither the character's bytes nor the plug-in
// are done in the bulk path, counted as the full step counts them; the
// others are left to the full step.
enum class lacking_policy { full_step, discard, replace };

inline lacking_policy lacking_policy_of(const conv_state *st,
                                        const encoding_desc &target = big5_desc) {
    switch (non_id_policy_of(st->flags)) {
    case non_id_policy::discard:
        return lacking_policy::discard;
    case non_id_policy::hex:
    case non_id_policy::translit:
        return lacking_policy::full_step;
    case non_id_policy::replace:
        break;
    }
    // The replacement text must be one single-byte character.
    return target.non_id_chars_len == ICV_VALUE_BYTES && target.non_id_chars[0] < MSB
               ? lacking_policy::replace
               : lacking_policy::full_step;
}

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
