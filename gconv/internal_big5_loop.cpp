// The conversion loop compiled for glibc's internal UCS-4 form -> BIG5, with
// the codec operations inlined, as the module has for UCS-2BE -> BIG5: the
// step that glibc chains every other source into.
#include "BIG5.h"
#include "gconv_pairs.h"
#include "icv/engine_loop.h"
#include "internal_ucs4.h"
#include "to_big5_family_bulk.h"

namespace {

struct internal_big5_codecs : big5_writer, generic_loop::no_source_checkpoints {
    static constexpr bool any_state = false;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *) {
        return read_internal_char(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        *ucs4 = inc;
        *ucs4_len = 4;
        return 4;
    }

    // ASCII, characters of the table, and those BIG5 lacks under the discard
    // and replacement policies, in one go: the values, packed as UCS-2BE a
    // stage at a time, through the module's block kernel, and what a kernel
    // leaves one by one (modules/to_big5_family_bulk.h: the internal form
    // is UCS-4 in the byte order of this x86-64 host, UCS-4LE); anything
    // else takes the full step.
    static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
        ucs4le_to_family_bulk<big5_writer>::run(st, inbuf, inbytesleft, outbuf, outbytesleft);
    }
};

} // namespace

const generic_pair_loop internal_big5_pair_loop = {
    &internal_ucs4_desc, &big5_desc, generic_loop::generic_convert<internal_big5_codecs>};
