// The compiled pair loops that BIG5%UCS-2BE.so carries, in the order the
// engine tries them. big5_ucs2be_pairs.cpp gives the engine this list; a
// test may stand in for it with counting wrappers (counted_pair_loops.h).
#ifndef MODULES_BIG5_UCS2BE_PAIRS_H
#define MODULES_BIG5_UCS2BE_PAIRS_H

#include "generic_iconv.h"

inline constexpr const generic_pair_loop *big5_ucs2be_pair_list[] = {&big5_ucs2be_pair_loop};

#endif
