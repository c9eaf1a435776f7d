// The bulk paths from BIG5 and its variants into the Unicode forms: into
// UCS-2BE the decoding kernels over the source's decode index (blocks and
// windows, then single characters), and into UCS-2LE the same a piece of
// output at a time whose units are then swapped in place while they are
// still in the cache; into UTF-8 BIG5 -> UTF-8's kernels over the source's
// index; into ISO-8859-1 runs of ASCII; into UCS-4LE the decoding kernels
// over the source's index of BMP code points a piece at a time, widened, with
// the codes beyond the BMP one at a time between their runs (or, for a source
// without that index, every character so). The full step takes anything else, and
// everything while escapes are being recognised.
#ifndef MODULES_FROM_BIG5_FAMILY_BULK_H
#define MODULES_FROM_BIG5_FAMILY_BULK_H

#include "BIG5-HKSCS.h"
#include "BIG5_decode.h"
#include "CP950.h"
#include "UCS-2.h"
#include "decode_plain.h"
#include "icv/kit.h"
#include "kernel_bulk.h"
#include "kernels/unit_order.h"
#include "kernels/utf8_kernel.h"

#include <algorithm>
#include <cstring>

// A source as these bulk paths read it: its decode index (for the kernels
// into UCS-2), its kernel into UTF-8, and the value of the character at
// `in` with its length (0 for anything the full step takes: a cut or
// illegal code, a code of two code points).
template <class Reader> struct big5_family_source;

template <> struct big5_family_source<big5_decode_reader> {
    static const big5_decode_index_t &decode_index() { return big5_decode_index; }
    static kernel_fn utf8_kernel() { return big5_utf8_kernel_active(); }
    static uint32_t value_at(const unsigned char *in, size_t left, size_t *len) {
        if (!is_big5_lead(in[0]) || left < 2) {
            return 0;
        }
        *len = 2;
        return big5_decode_lookup(in[0], in[1]);
    }
};

template <> struct big5_family_source<cp950_reader> {
    static const big5_decode_index_t &decode_index() { return cp950_decode_index; }
    static const big5_decode_index_t &bmp_decode_index() { return cp950_decode_index; }
    static kernel_fn utf8_kernel() { return cp950_utf8_kernel_active(); }
    static uint32_t value_at(const unsigned char *in, size_t left, size_t *len) {
        if (!is_cp950_lead(in[0]) || left < 2 || !is_cp950_trail(in[1])) {
            return 0;
        }
        *len = 2;
        return cp950_decode_lookup(in[0], in[1]);
    }
};

template <> struct big5_family_source<big5hkscs_reader> {
    // The codes of BMP code points only: the kernels stop at the others.
    static const big5_decode_index_t &bmp_decode_index() { return big5hkscs_kernel_decode_index; }
    static uint32_t value_at(const unsigned char *in, size_t left, size_t *len) {
        if (!is_big5hkscs_lead(in[0]) || left < 2 || !is_big5hkscs_trail(in[1])) {
            return 0;
        }
        *len = 2;
        return big5hkscs_decode_lookup(in[0], in[1]);
    }
};

namespace from_family {

constexpr ptrdiff_t PIECE_BYTES = 8192;

// Decodes into UCS-2LE: pieces of UCS-2BE output, each swapped in place.
inline void ucs2le_plain(const big5_decode_index_t &index, const unsigned char **inp,
                         const unsigned char *in_end, unsigned char **outp,
                         const unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    while (in < in_end) {
        unsigned char *const piece = out;
        const unsigned char *const before = in;
        const unsigned char *const piece_end =
            out_end - out > PIECE_BYTES ? out + PIECE_BYTES : out_end;
        decode_plain(index, &in, in_end, &out, piece_end);
        swap_units16(piece, piece, static_cast<size_t>(out - piece) / 2);
        if (in == before) {
            break; // the full step takes what stopped the piece, or the room is used up
        }
    }
    *inp = in;
    *outp = out;
}

inline void store_ucs4le(unsigned char *out, uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        out[k] = static_cast<unsigned char>(value >> (8 * k));
    }
}

// Decodes the character at *in into UCS-4LE when there is room for it; false
// for what the full step takes. Inlined into both loops: a call for each
// character costs a short string a third more.
template <class Source>
[[gnu::always_inline]] inline bool ucs4le_step(bool nul_ends, const unsigned char **in,
                                               const unsigned char *in_end, unsigned char **out,
                                               const unsigned char *out_end) {
    if (*in == in_end || out_end - *out < 4) {
        return false;
    }
    size_t len = 1;
    const unsigned char *c = *in;
    const uint32_t value =
        c[0] < 0x80 ? c[0] : Source::value_at(c, static_cast<size_t>(in_end - c), &len);
    if (value == 0 && (c[0] != 0 || nul_ends)) {
        return false;
    }
    store_ucs4le(*out, value);
    *out += 4;
    *in += len;
    return true;
}

// Decodes into UCS-4LE, one character at a time while there is room for it.
template <class Source>
void ucs4le_plain(bool nul_ends, const unsigned char **inp, const unsigned char *in_end,
                  unsigned char **outp, const unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    while (ucs4le_step<Source>(nul_ends, &in, in_end, &out, out_end)) {
    }
    *inp = in;
    *outp = out;
}

constexpr size_t WIDE_PIECE_UNITS = 1024;

// Decodes into UCS-4LE through the decoding kernels over the source's index
// of BMP code points: a piece of UCS-2BE at a time on the stack, widened
// into the output, and between the kernels' runs one character at a time
// (the codes beyond the BMP, a last byte, a piece that filled).
template <class Source>
void ucs4le_pieces(bool nul_ends, const unsigned char **inp, const unsigned char *in_end,
                   unsigned char **outp, const unsigned char *out_end) {
    if (in_end - *inp <= DECODE_BLOCK) {
        // Too short for a kernel's block: its windows cost more than
        // they save on a few characters (a short string of a Python call).
        ucs4le_plain<Source>(nul_ends, inp, in_end, outp, out_end);
        return;
    }
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    unsigned char piece[WIDE_PIECE_UNITS * 2];
    do {
        const size_t units = std::min(WIDE_PIECE_UNITS, static_cast<size_t>(out_end - out) / 4);
        unsigned char *end = piece;
        decode_plain(Source::bmp_decode_index(), &in, in_end, &end, piece + units * 2);
        const auto units_done = static_cast<size_t>(end - piece) / 2;
        widen_ucs2be_to_ucs4le(piece, out, units_done);
        out += units_done * 4;
    } while (ucs4le_step<Source>(nul_ends, &in, in_end, &out, out_end));
    *inp = in;
    *outp = out;
}

// Copies the ASCII before anything else (or a NUL that ends the text).
inline void ascii_plain(bool nul_ends, const unsigned char **in, const unsigned char *in_end,
                        unsigned char **out, const unsigned char *out_end) {
    const size_t ascii =
        ascii_prefix(*in, static_cast<size_t>(std::min(in_end - *in, out_end - *out)), nul_ends);
    memcpy(*out, *in, ascii);
    *in += ascii;
    *out += ascii;
}

} // namespace from_family

// Into UCS-2BE through the decoding kernels, once the first full step has
// settled the target's byte order as big-endian and written its mark.
template <class Reader> struct to_ucs2be_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        if (!ucs2_target_settled(st)) {
            return;
        }
        icv::run_bulk(st, inbuf, inbytesleft, outbuf, outbytesleft, 1,
                      [](const unsigned char **in, const unsigned char *in_end, unsigned char **out,
                         unsigned char *out_end) {
                          decode_plain(big5_family_source<Reader>::decode_index(), in, in_end, out,
                                       out_end);
                      });
    }
};

// Into UCS-2LE through the decoding kernels; the target has no byte order
// to settle.
template <class Reader> struct to_ucs2le_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        icv::run_bulk(st, inbuf, inbytesleft, outbuf, outbytesleft, 1,
                      [](const unsigned char **in, const unsigned char *in_end, unsigned char **out,
                         unsigned char *out_end) {
                          from_family::ucs2le_plain(big5_family_source<Reader>::decode_index(), in,
                                                    in_end, out, out_end);
                      });
    }
};

// Into UTF-8 through the source's kernel: ASCII and two-byte characters of
// its decode index.
template <class Reader> struct to_utf8_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        run_kernel_bulk(st, inbuf, inbytesleft, outbuf, outbytesleft, [st](kernel_cursor *c) {
            big5_family_source<Reader>::utf8_kernel()(
                c, {st->via_iconvstr != 0, kernel_lacking::full_step});
        });
    }
};

// The bulk path of a plain function over the input and the room that ends
// at NUL in a one-shot conversion.
template <void (*Plain)(bool nul_ends, const unsigned char **, const unsigned char *,
                        unsigned char **, const unsigned char *)>
struct nul_ending_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        const bool nul_ends = st->via_iconvstr != 0;
        icv::run_bulk(
            st, inbuf, inbytesleft, outbuf, outbytesleft, 1,
            [nul_ends](const unsigned char **in, const unsigned char *in_end, unsigned char **out,
                       unsigned char *out_end) { Plain(nul_ends, in, in_end, out, out_end); });
    }
};

// Into ISO-8859-1: runs of ASCII, which every source here shares.
using ascii_to_latin1_bulk = nul_ending_bulk<from_family::ascii_plain>;

// Into UCS-4LE: through the kernels where the source has an index of its BMP
// code points, else one character at a time.
template <class Reader> struct ucs4le_plain_of {
    static constexpr auto fn = from_family::ucs4le_plain<big5_family_source<Reader>>;
};
template <class Reader>
requires requires {
    big5_family_source<Reader>::bmp_decode_index();
}
struct ucs4le_plain_of<Reader> {
    static constexpr auto fn = from_family::ucs4le_pieces<big5_family_source<Reader>>;
};
template <class Reader> using to_ucs4le_bulk = nul_ending_bulk<ucs4le_plain_of<Reader>::fn>;

#endif
