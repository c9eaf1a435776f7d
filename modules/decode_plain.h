// The bulk path that the decoding pairs into UCS-2BE share (BIG5, CP950):
// the decoding kernel chosen for this CPU, over the pair's index, then the
// characters too few for its windows one at a time.
#ifndef MODULES_DECODE_PLAIN_H
#define MODULES_DECODE_PLAIN_H

#include "kernels/decode_blocks.h"
#include "kernels/decode_kernel.h"

#include <algorithm>

// Decodes [*inp, in_end) into UCS-2BE units in [*outp, out_end) through
// `index` and moves *inp and *outp on past what it converted; it stops where
// the full step must take over (what the index has no character for, the
// last byte, a character the room cannot take).
inline void decode_plain(const big5_decode_index_t &index, const unsigned char **inp,
                         const unsigned char *in_end, unsigned char **outp,
                         const unsigned char *out_end) {
    decode_cursor c{*inp, in_end, *outp, const_cast<unsigned char *>(out_end), &index};
    // Input too short for a kernel's smallest window (a short string of a
    // Python call) need not enter it.
    const bool few = in_end - *inp < 9; // a window reads nine bytes
    while (few || decode_kernel_active().run(&c)) {
        // Fewer than nine bytes, or less than sixteen bytes of room, are left.
        const size_t steps = std::min(static_cast<size_t>(c.in_end - c.in) / 2,
                                      static_cast<size_t>(c.out_end - c.out) / decode_blocks::UNIT);
        if (steps == 0 || !decode_blocks::char_steps(&c.in, &c.out, steps, index)) {
            break; // the full step takes the last byte, or what stopped the steps
        }
    }
    *inp = c.in;
    *outp = c.out;
}

#endif
