// The compiled pair loops of UCS-2BE%BIG5.so.
#include "ucs2be_big5_pairs.h"

#include <iterator>

const generic_pair_list generic_pair_loops = {ucs2be_big5_pair_list,
                                              std::size(ucs2be_big5_pair_list)};
