// The compiled pair loops of UCS-2BE%BIG5.so, and of the tests' static engine.
#include "generic_iconv.h"

namespace {
const generic_pair_loop *const pairs[] = {&ucs2be_big5_pair_loop};
} // namespace

const generic_pair_list generic_pair_loops = {pairs, sizeof pairs / sizeof pairs[0]};
