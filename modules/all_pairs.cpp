// The compiled pair loops of a shared object that carries both directions.
#include "all_pairs.h"

#include <iterator>

const generic_pair_list generic_pair_loops = {all_pair_list, std::size(all_pair_list)};
