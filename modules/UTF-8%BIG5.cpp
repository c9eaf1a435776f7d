// The module UTF-8%BIG5.so: its entry points on the pair.
#include "utf8_big5_pair.h"

ICV_PAIR_MODULE(utf8_big5)
