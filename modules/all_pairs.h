// The compiled pair loops of a shared object that carries both directions
// (the glibc gconv module, the tests' static engines, the fuzz engine), in
// the order the engine tries them. all_pairs.cpp gives the engine this list;
// a test may stand in for it with counting wrappers (counted_pair_loops.h).
#ifndef MODULES_ALL_PAIRS_H
#define MODULES_ALL_PAIRS_H

#include "generic_iconv.h"

inline constexpr const generic_pair_loop *all_pair_list[] = {&ucs2be_big5_pair_loop,
                                                             &big5_ucs2be_pair_loop};

#endif
