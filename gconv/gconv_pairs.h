// The compiled pair loops of the gconv module.
#ifndef GCONV_PAIRS_H
#define GCONV_PAIRS_H

#include "icv/engine.h"

extern const generic_pair_loop internal_big5_pair_loop;
extern const generic_pair_loop big5_internal_pair_loop;
extern const generic_pair_loop internal_big5hkscs_pair_loop;
extern const generic_pair_loop big5hkscs_internal_pair_loop;

// Every pair the module's steps convert, for the engine.
extern const generic_pair_list gconv_pair_loops;

#endif
