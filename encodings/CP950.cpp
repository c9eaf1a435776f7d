// The CP950 descriptor. CP950 keeps no private data, has no shift states and
// no wide-character form of its own.
#include "CP950.h"

#include "icv/engine.h"

extern "C" const encoding_desc cp950_desc =
    ICV_PLAIN_DESC(read_cp950_char, output_packed_char, cp950_inc_to_ucs4, ucs4_to_cp950_inc);
