// The module CP950%UCS-2BE.so: its entry points on the pair.
#include "cp950_ucs2be_pair.h"

ICV_PAIR_MODULE(cp950_ucs2be)
