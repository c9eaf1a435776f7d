// The module UCS-2BE%ISO-8859-1.so: the kit's UCS-2BE reader, this example's
// ISO-8859-1 writer, no bulk path. Every flag, escape, the plug-in and the
// one-shot conversion come from the engine.
#include "latin1.h"

#include <icv/encodings/UCS-2.h>

using ucs2be_latin1 = icv::pair<ucs2be_reader, latin1_writer>;

ICV_PAIR_MODULE(ucs2be_latin1)
