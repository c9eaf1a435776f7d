// The conversion loop compiled for BIG5-HKSCS -> glibc's internal form: the
// step that glibc chains into every target when BIG5-HKSCS-ICV is read. The
// four codes of a letter and a mark become their two values.
#include "BIG5-HKSCS.h"
#include "from_big5_family_bulk.h"
#include "gconv_pairs.h"
#include "icv/kit.h"
#include "internal_writer.h"

namespace {

// ASCII and the codes of one code point in one go (modules/
// from_big5_family_bulk.h, the internal form being UCS-4LE on this host);
// anything else (the four codes of two, illegal or cut input), and
// everything while escapes are being recognised, takes the full step.
using big5hkscs_internal_bulk = to_ucs4le_bulk<big5hkscs_reader>;

using big5hkscs_internal = icv::pair<big5hkscs_reader, internal_writer, big5hkscs_internal_bulk>;

} // namespace

const generic_pair_loop big5hkscs_internal_pair_loop = big5hkscs_internal::loop;
