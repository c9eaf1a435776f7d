// The conversion loop compiled for BIG5 -> glibc's internal form, with the
// decoding codec's operations reached directly: the step that glibc chains
// into every target but UCS-2BE when BIG5-ICV is read. Its bulk path takes
// ASCII and two-byte characters of the decode table in one go
// (modules/from_big5_family_bulk.h, the internal form being UCS-4LE on this
// host); anything else, and everything while escapes are being recognised,
// takes the full step.
#include "BIG5_decode.h"
#include "from_big5_family_bulk.h"
#include "gconv_pairs.h"
#include "icv/kit.h"
#include "internal_writer.h"

namespace {

using big5_internal =
    icv::pair<big5_decode_reader, internal_writer, to_ucs4le_bulk<big5_decode_reader>>;

} // namespace

const generic_pair_loop big5_internal_pair_loop = big5_internal::loop;
