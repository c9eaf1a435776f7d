// The module BIG5-HKSCS%UTF-8.so: its entry points on the pair.
#include "big5hkscs_utf8_pair.h"

ICV_PAIR_MODULE(big5hkscs_utf8)
