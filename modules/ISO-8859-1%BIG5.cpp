// The module ISO-8859-1%BIG5.so: its entry points on the pair.
#include "str_form_pairs.h"

ICV_PAIR_MODULE(latin1_big5)
