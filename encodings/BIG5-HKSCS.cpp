// The BIG5-HKSCS descriptor. BIG5-HKSCS keeps no private data, has no shift states and
// no wide-character form of its own.
#include "BIG5-HKSCS.h"

#include "icv/engine.h"

extern "C" const encoding_desc big5hkscs_desc = ICV_PLAIN_DESC(
    read_big5hkscs_char, output_packed_char, big5hkscs_inc_to_ucs4, ucs4_to_big5hkscs_inc);
