// A single-byte charset as a codec of the kit, made from its table alone.
//
// The table is a constexpr array of char32_t: either 128 entries, the
// Unicode values of the bytes 0x80-0xFF (the bytes below are ASCII), or 256
// entries, those of every byte. An entry of 0 marks a byte that is no
// character (the byte 0 itself is always NUL):
//
//     inline constexpr std::array<char32_t, 128> greek_table = {0x0080, ...};
//     using greek = icv::single_byte<greek_table>;
//
// single_byte<Table> holds the charset's descriptor (desc) and its reader and
// writer for icv::pair (icv/kit.h); icv_single_byte_codec() in icvKit.cmake
// declares such a codec in one line. An inc is the byte. A byte with no
// character is illegal input; a character the table lacks is one the target
// lacks, for the engine's policies.
#ifndef ICV_SINGLE_BYTE_H
#define ICV_SINGLE_BYTE_H

#include "icv/engine.h"
#include "icv/inline_codecs.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace icv {

namespace single_byte_detail {

// The Unicode value of a byte; 0 for a byte that is no character.
template <const auto &Table> constexpr uint32_t value_of(unsigned char byte) {
    constexpr uint32_t first = 256 - std::size(Table);
    return byte < first ? byte : static_cast<uint32_t>(Table[byte - first]);
}

// The encoding side: every character of the table with its byte, sorted
// by value (the first byte of a value given twice wins).
struct row {
    uint32_t value;
    unsigned char byte;
};

template <const auto &Table> constexpr size_t row_count() {
    size_t n = 0;
    for (unsigned b = 1; b < 256; ++b) {
        n += value_of<Table>(static_cast<unsigned char>(b)) != 0 ? 1 : 0;
    }
    return n;
}

template <const auto &Table> constexpr std::array<row, row_count<Table>()> make_rows() {
    std::array<row, row_count<Table>()> r{};
    size_t n = 0;
    for (unsigned b = 1; b < 256; ++b) {
        const uint32_t v = value_of<Table>(static_cast<unsigned char>(b));
        if (v != 0) {
            r[n++] = {v, static_cast<unsigned char>(b)};
        }
    }
    // Insertion sort: stable, and a constant expression.
    for (size_t i = 1; i < r.size(); ++i) {
        for (size_t j = i; j > 0 && r[j].value < r[j - 1].value; --j) {
            std::swap(r[j], r[j - 1]);
        }
    }
    return r;
}

template <const auto &Table> inline constexpr auto rows = make_rows<Table>();

} // namespace single_byte_detail

template <const auto &Table> struct single_byte {
    static_assert(std::size(Table) == 128 || std::size(Table) == 256,
                  "a table has 128 or 256 entries");
    // The first byte the table gives: 0x80 for a table of 128 entries.
    static constexpr uint32_t FIRST = 256 - std::size(Table);

    static constexpr uint32_t value_of(unsigned char byte) {
        return single_byte_detail::value_of<Table>(byte);
    }

    static size_t read_char(conv_state *st, const unsigned char *in, size_t, uint32_t *inc) {
        if (in[0] != 0 && value_of(in[0]) == 0) {
            st->status = EILSEQ;
            return 1;
        }
        if (st->status == 0) {
            *inc = in[0];
        }
        return 1;
    }

    static int inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        if (inc > 0xFF || (inc != 0 && value_of(static_cast<unsigned char>(inc)) == 0)) {
            return 0;
        }
        *ucs4 = value_of(static_cast<unsigned char>(inc));
        *ucs4_len = ICV_VALUE_BYTES;
        return ICV_VALUE_BYTES;
    }

    static int ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
        if (ucs4_len != ICV_VALUE_BYTES) {
            return 0; // a character of two code points has no byte
        }
        if (*ucs4 == 0 || *ucs4 < FIRST) {
            *inc = *ucs4;
            return ICV_VALUE_BYTES;
        }
        const auto &rows = single_byte_detail::rows<Table>;
        const auto *r = std::lower_bound(
            rows.begin(), rows.end(), *ucs4,
            [](const single_byte_detail::row &a, uint32_t v) { return a.value < v; });
        if (r == rows.end() || r->value != *ucs4) {
            return 0; // the engine treats the character as one the target lacks
        }
        *inc = r->byte;
        return ICV_VALUE_BYTES;
    }

    static int output_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
        if (outbytesleft < 1) {
            st->status = E2BIG;
            return 0;
        }
        *out = static_cast<unsigned char>(inc);
        return 1;
    }

    static const encoding_desc desc;

    using reader = generic_loop::plain_reader<&desc, read_char, inc_to_ucs4>;
    using writer = generic_loop::run_writer<&desc, ucs4_to_inc, output_char>;
};

template <const auto &Table>
const encoding_desc single_byte<Table>::desc = ICV_PLAIN_DESC(single_byte<Table>::read_char,
                                                              single_byte<Table>::output_char,
                                                              single_byte<Table>::inc_to_ucs4,
                                                              single_byte<Table>::ucs4_to_inc);

} // namespace icv

#endif
