// The module UCS-2LE%BIG5.so: its entry points on the pair.
#include "str_form_pairs.h"

ICV_PAIR_MODULE(ucs2le_big5)
