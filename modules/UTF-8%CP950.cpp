// The module UTF-8%CP950.so: its entry points on the pair.
#include "utf8_cp950_pair.h"

ICV_PAIR_MODULE(utf8_cp950)
