// The bulk path of BIG5 -> UCS-2LE: the BIG5 -> UCS-2BE bulk path writes a
// piece of the output, whose units are then swapped in place while they are
// still in the cache.
#include "pairs.h"

#include "kernels/unit_order.h"

namespace {

constexpr size_t UNIT = 2;
constexpr ptrdiff_t PIECE_BYTES = 8192;

} // namespace

void big5_ucs2le_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + *inbytesleft;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    const unsigned char *const out_end = out + *outbytesleft;
    while (in < in_end) {
        unsigned char *const piece = out;
        const unsigned char *const before = in;
        const unsigned char *const piece_end =
            out_end - out > PIECE_BYTES ? out + PIECE_BYTES : out_end;
        big5_ucs2be_plain(st, &in, in_end, &out, piece_end);
        swap_units16(piece, piece, static_cast<size_t>(out - piece) / UNIT);
        if (in == before) {
            break; // the full step takes what stopped the piece, or the room is used up
        }
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
