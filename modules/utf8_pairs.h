// The compiled loops of the UTF-8 pairs, for the shared objects that carry
// them and for their tests.
#ifndef MODULES_UTF8_PAIRS_H
#define MODULES_UTF8_PAIRS_H

#include "generic_iconv.h"

// UTF-8 -> BIG5 (utf8_big5_loop.cpp), writing BIG5 with big5_desc.
extern const generic_pair_loop utf8_big5_pair_loop;
// BIG5 -> UTF-8 (big5_utf8_loop.cpp), reading BIG5 with big5_decode_desc.
extern const generic_pair_loop big5_utf8_pair_loop;

inline constexpr const generic_pair_loop *utf8_pair_list[] = {&utf8_big5_pair_loop,
                                                              &big5_utf8_pair_loop};

#endif
