// The compiled pair loops that UCS-2BE%BIG5.so carries, in the order the
// engine tries them (all_pairs.h lists those of objects that carry both pairs).
// ucs2be_big5_pairs.cpp gives the engine this list; the tests wrap every entry of it in a loop that
// counts its calls (tests/engine/counted_pair_loops.h), so a loop added here is checked to be the
// one that serves its pair.
#ifndef MODULES_UCS2BE_BIG5_PAIRS_H
#define MODULES_UCS2BE_BIG5_PAIRS_H

#include "generic_iconv.h"

inline constexpr const generic_pair_loop *ucs2be_big5_pair_list[] = {&ucs2be_big5_pair_loop};

#endif
