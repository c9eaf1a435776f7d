// The module BIG5%UCS-2LE.so: its entry points on the pair.
#include "str_form_pairs.h"

ICV_PAIR_MODULE(big5_ucs2le)
