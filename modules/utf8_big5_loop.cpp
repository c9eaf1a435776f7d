// The conversion loop compiled for UTF-8 -> BIG5, with the codec operations
// inlined: no indirect call per character. The engine uses it for every state
// of this pair that has nothing else switched on; other states go through the
// descriptor pointers.
#include "UTF-8.h"
#include "big5_lacking.h"
#include "generic_loop.h"
#include "inline_codecs.h"
#include "kernels/utf8_kernel.h"
#include "utf8_pairs.h"

namespace {

struct utf8_big5_codecs : big5_target_codecs {
    static constexpr bool any_state = false;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *) {
        return read_utf8_char(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        return utf8_inc_to_ucs4(ucs4, ucs4_len, inc);
    }

    // ASCII, characters of the table, and those BIG5 lacks under the discard
    // and replacement policies, through the kernel chosen for this CPU; the
    // full step takes over at anything else, and whenever escapes are being
    // recognised.
    static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
        if (st->flags & GENERIC_RESTORE_FLAGS) {
            return;
        }
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        kernel_cursor c{in, in + *inbytesleft, out, out + *outbytesleft, 0};
        utf8_kernels_active().utf8_big5(
            &c, {st->via_iconvstr != 0, kernel_lacking_of(lacking_policy_of(st))});
        st->num_non_identical += c.non_identical;
        generic_loop::commit_bulk(st, in, c.in, c.out, inbuf, inbytesleft, outbuf, outbytesleft);
    }
};

} // namespace

const generic_pair_loop utf8_big5_pair_loop = {&utf8_desc, &big5_desc,
                                               generic_loop::generic_convert<utf8_big5_codecs>};
