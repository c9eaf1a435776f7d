// The compiled pair loops of the gconv module: every pair its steps convert.
#include "gconv_pairs.h"

#include "pairs.h"

namespace {
const generic_pair_loop *const pairs[] = {&internal_big5_pair_loop, &big5_internal_pair_loop,
                                          &big5_ucs2be::loop, &internal_big5hkscs_pair_loop,
                                          &big5hkscs_internal_pair_loop};
} // namespace

const generic_pair_list gconv_pair_loops = {pairs, sizeof pairs / sizeof pairs[0]};
