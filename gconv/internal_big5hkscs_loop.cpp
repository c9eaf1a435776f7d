// The conversion loop compiled for glibc's internal form -> BIG5-HKSCS: the
// step that glibc chains every source into when BIG5-HKSCS-ICV is written.
// Its reader looks one value past U+00CA and U+00EA, so that a letter and
// the mark after it are written as their one code.
#include "BIG5-HKSCS.h"
#include "gconv_pairs.h"
#include "hkscs_sequences.h"
#include "icv/kit.h"
#include "internal_ucs4.h"
#include "to_big5_family_bulk.h"

namespace {

// When the input ends after a letter, the mark may begin the next call: the
// letter is cut input, which the step holds (step_convert.h). A letter
// before a cut value waits with it.
struct internal_hkscs_reader : generic_loop::no_source_checkpoints {
    static constexpr const encoding_desc *desc = &internal_ucs4_desc;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc) {
        const size_t len = read_internal_char(st, in, inbytesleft, inc);
        if (st->status != 0 || !hkscs_is_letter(*inc)) {
            return len;
        }
        if (inbytesleft - len < INTERNAL_UNIT) {
            st->status = EINVAL;
            return 0;
        }
        const int i = hkscs_sequence_index(*inc, internal_load(in + len));
        if (i < 0) {
            return len;
        }
        *inc = HKSCS_SEQUENCE_INC + static_cast<uint32_t>(i);
        return 2 * INTERNAL_UNIT;
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        if (const int len = hkscs_sequence_to_ucs4(ucs4, ucs4_len, inc)) {
            return len;
        }
        *ucs4 = inc;
        *ucs4_len = ICV_VALUE_BYTES;
        return ICV_VALUE_BYTES;
    }
};

// ASCII and the characters of the index in one go, while there is room for
// two bytes (modules/to_big5_family_bulk.h, the internal form being UCS-4LE
// on this host); the letters that may begin a sequence, the byte-order mark
// and anything the index lacks take the full step.
using internal_big5hkscs_bulk = ucs4le_to_family_bulk<big5hkscs_writer>;

using internal_big5hkscs =
    icv::pair<internal_hkscs_reader, big5hkscs_writer, internal_big5hkscs_bulk>;

} // namespace

const generic_pair_loop internal_big5hkscs_pair_loop = internal_big5hkscs::loop;
