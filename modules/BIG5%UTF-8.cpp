// The module BIG5%UTF-8.so: its entry points on the pair.
#include "big5_utf8_pair.h"

ICV_PAIR_MODULE(big5_utf8)
