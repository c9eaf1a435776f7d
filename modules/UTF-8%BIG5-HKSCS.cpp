// The module UTF-8%BIG5-HKSCS.so: its entry points on the pair.
#include "utf8_big5hkscs_pair.h"

ICV_PAIR_MODULE(utf8_big5hkscs)
