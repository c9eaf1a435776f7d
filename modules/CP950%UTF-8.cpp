// The module CP950%UTF-8.so: its entry points on the pair.
#include "cp950_utf8_pair.h"

ICV_PAIR_MODULE(cp950_utf8)
