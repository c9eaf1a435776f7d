// The bulk path of UCS-2LE -> BIG5: the units brought to UCS-2BE a piece at
// a time on the stack, then converted by the UCS-2BE pair's bulk path.
#include "str_form_pairs.h"
#include "ucs2be_big5_pair.h"

#include "kernels/unit_order.h"

#include <algorithm>

namespace {

constexpr size_t UNIT = 2;
constexpr size_t PIECE_BYTES = 16384; // fits the first-level cache with its output

} // namespace

void ucs2le_big5_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + (*inbytesleft & ~(UNIT - 1));
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    unsigned char *const out_end = out + *outbytesleft;
    alignas(16) unsigned char piece[PIECE_BYTES];
    while (in < in_end && out < out_end) {
        const size_t bytes = std::min<size_t>(static_cast<size_t>(in_end - in), PIECE_BYTES);
        swap_units16(in, piece, bytes / UNIT);
        const unsigned char *converted = piece;
        ucs2be_big5_plain(st, &converted, piece + bytes, &out, out_end);
        in += converted - piece;
        if (converted != piece + bytes) {
            break;
        }
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
