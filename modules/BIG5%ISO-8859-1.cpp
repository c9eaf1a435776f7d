// The module BIG5%ISO-8859-1.so: its entry points on the pair.
#include "str_form_pairs.h"

ICV_PAIR_MODULE(big5_latin1)
