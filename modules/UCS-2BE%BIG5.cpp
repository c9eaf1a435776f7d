// The module UCS-2BE%BIG5.so: its entry points on the pair.
#include "ucs2be_big5_pair.h"

ICV_PAIR_MODULE(ucs2be_big5)
