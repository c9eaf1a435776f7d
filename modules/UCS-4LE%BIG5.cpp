// The module UCS-4LE%BIG5.so: its entry points on the pair.
#include "str_form_pairs.h"

ICV_PAIR_MODULE(ucs4le_big5)
