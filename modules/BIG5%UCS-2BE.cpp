// The module BIG5%UCS-2BE.so: its entry points on the pair.
#include "big5_ucs2be_pair.h"

ICV_PAIR_MODULE(big5_ucs2be)
