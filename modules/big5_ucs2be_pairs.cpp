// The compiled pair loops of BIG5%UCS-2BE.so.
#include "big5_ucs2be_pairs.h"

#include <iterator>

const generic_pair_list generic_pair_loops = {big5_ucs2be_pair_list,
                                              std::size(big5_ucs2be_pair_list)};
