// The conversion loop compiled for BIG5 -> UTF-8, with the codec operations
// reached directly: no indirect call per character. BIG5 is read as the
// decoding module reads it (big5_decode_desc). The engine uses it for every
// state of this pair that has nothing else switched on; other states go
// through the descriptor pointers.
#include "BIG5_decode.h"
#include "UTF-8.h"
#include "generic_loop.h"
#include "inline_codecs.h"
#include "kernels/utf8_kernel.h"
#include "utf8_pairs.h"

namespace {

struct big5_utf8_codecs : generic_loop::no_source_checkpoints {
    static constexpr bool any_state = false;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *) {
        return read_big5_decode_char(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        return big5_decode_inc_to_ucs4(ucs4, ucs4_len, inc);
    }

    static int to_target(conv_state *, uint32_t *stage, const uint32_t *ucs4, uint32_t ucs4_len) {
        return ucs4_to_utf8_inc(stage, ucs4, ucs4_len);
    }

    // The run is written straight into the caller's buffer and taken back
    // when a character of it does not fit; UTF-8 has no private data.
    static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                       size_t *outbytesleft) {
        return generic_loop::write_run<output_utf8_char>(st, run, run_len, outbuf, outbytesleft);
    }

    // ASCII and two-byte characters of the decode table through the kernel
    // chosen for this CPU; the full step takes over at anything else, and
    // whenever escapes are being recognised.
    static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
        if (st->flags & GENERIC_RESTORE_FLAGS) {
            return;
        }
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        kernel_cursor c{in, in + *inbytesleft, out, out + *outbytesleft, 0};
        utf8_kernels_active().big5_utf8(&c, {st->via_iconvstr != 0, kernel_lacking::full_step});
        generic_loop::commit_bulk(st, in, c.in, c.out, inbuf, inbytesleft, outbuf, outbytesleft);
    }
};

} // namespace

const generic_pair_loop big5_utf8_pair_loop = {&big5_decode_desc, &utf8_desc,
                                               generic_loop::generic_convert<big5_utf8_codecs>};
