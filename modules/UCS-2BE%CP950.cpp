// The module UCS-2BE%CP950.so: its entry points on the pair.
#include "ucs2be_cp950_pair.h"

ICV_PAIR_MODULE(ucs2be_cp950)
