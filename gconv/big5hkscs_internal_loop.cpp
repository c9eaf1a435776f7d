// The conversion loop compiled for BIG5-HKSCS -> glibc's internal form: the
// step that glibc chains into every target when BIG5-HKSCS-ICV is read. The
// four codes of a letter and a mark become their two values.
#include "BIG5-HKSCS.h"
#include "gconv_pairs.h"
#include "icv/kit.h"
#include "internal_writer.h"

namespace {

// ASCII and the codes of one code point in one go; anything else (the four
// codes of two, illegal or cut input), and everything while escapes are
// being recognised, takes the full step.
struct big5hkscs_internal_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        if (st->flags & GENERIC_RESTORE_FLAGS) {
            return;
        }
        const bool nul_is_text = !st->via_iconvstr;
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        const unsigned char *const in_start = in;
        const unsigned char *const in_end = in + *inbytesleft;
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        const unsigned char *const out_end = out + *outbytesleft;
        while (in < in_end && out_end - out >= static_cast<ptrdiff_t>(INTERNAL_UNIT)) {
            const unsigned char b0 = in[0];
            uint32_t value = b0;
            size_t len = 1;
            if (b0 >= 0x80) {
                if (in_end - in < 2 || !is_big5hkscs_lead(b0) || !is_big5hkscs_trail(in[1])) {
                    break;
                }
                value = big5hkscs_decode_lookup(b0, in[1]);
                len = 2;
            }
            if (value == 0 && (len == 2 || !nul_is_text)) {
                break;
            }
            memcpy(out, &value, sizeof value);
            in += len;
            out += INTERNAL_UNIT;
        }
        generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
    }
};

using big5hkscs_internal = icv::pair<big5hkscs_reader, internal_writer, big5hkscs_internal_bulk>;

} // namespace

const generic_pair_loop big5hkscs_internal_pair_loop = big5hkscs_internal::loop;
