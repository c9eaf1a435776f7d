// The compiled pair loops of the gconv module beyond the module's own.
#ifndef GCONV_PAIRS_H
#define GCONV_PAIRS_H

#include "generic_iconv.h"

extern const generic_pair_loop internal_big5_pair_loop;
extern const generic_pair_loop big5_internal_pair_loop;

#endif
