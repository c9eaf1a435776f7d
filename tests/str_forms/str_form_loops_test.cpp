// The compiled loops of the pairs on the forms of a Python str
// (modules/str_form_pairs.h) against the descriptor-pointer loop of the same
// engine: for every flag word, piece size and room, call by call, the same
// result. Each runs once per kernel level this CPU has.
#include "kernel_levels.h"
#include "pair_state.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using test::bytes;

// A conversion call through the pair's loop when the state has the pair's
// own descriptors, through the descriptor path when it has copies.
using convert_fn = size_t (*)(conv_state *, char **, size_t *, char **, size_t *);

template <class Pair>
size_t convert(conv_state *st, char **in, size_t *inleft, char **out, size_t *outleft) {
    return generic_module_iconv(Pair::loop, st, in, inleft, out, outleft);
}

struct state : test::pair_state {
    state(const encoding_desc *from, const encoding_desc *to, convert_fn convert, int flags,
          bool one_shot)
        : pair_state(from, to, flags, one_shot, convert) {}
};

// Characters the bulk paths and the full step meet: ASCII, NUL, characters
// of the BIG5 table, ones it lacks, Latin-1 ones it has (degree sign,
// section sign), escape text, the byte-order mark, noncharacters,
// surrogates and values past Unicode.
const uint32_t SOURCE_CHARS[] = {'a',    'Z',    ' ',    '\n',   0,       0x4E00,  0x4E2D,   0x6587,
                                 0x3000, 0xFF0C, 0x00B0, 0x00A7, 0x00E9,  0x00FF,  0x20AC,   0xFEFF,
                                 0xFFFE, 0xFFFF, 0xD800, 0xDFFF, 0x1F600, 0x2000B, 0x110000, 'I',
                                 'L',    '-',    '4',    '1',    'N',     'e'};

bytes put(uint32_t value, int unit) {
    bytes b;
    for (int k = 0; k < unit; ++k) {
        b += static_cast<char>(value >> (8 * k));
    }
    return b;
}

// Random text in a source form of `unit` bytes (1, 2 or 4), runs of ASCII
// and of table characters in turns so that kernel blocks fill, with any of
// SOURCE_CHARS between and now and then an escape; the form's units hold
// only what fits them.
bytes random_form_text(std::mt19937 &rng, size_t chars, int unit) {
    const uint32_t limit = unit == 1 ? 0xFF : unit == 2 ? 0xFFFF : 0xFFFFFFFF;
    const uint32_t table[] = {0x4E00, 0x4E2D, 0x6587, 0x5B57, 0x3002, 0xFF1A, 0x00B0};
    bytes in;
    size_t n = 0;
    while (n < chars) {
        const unsigned kind = rng() % 8;
        for (unsigned run = 1 + rng() % 40; run != 0; --run, ++n) {
            uint32_t c = ' ' + rng() % 95;
            if (kind < 3) {
                c = table[rng() % std::size(table)];
            } else if (kind == 3) {
                c = SOURCE_CHARS[rng() % std::size(SOURCE_CHARS)];
            }
            in += put(c <= limit ? c : '?', unit);
        }
        if (rng() % 10 == 0) {
            for (char c : bytes(rng() % 2 ? "IL--A4" : "NI--e9")) {
                in += put(static_cast<unsigned char>(c), unit);
            }
        }
    }
    if (unit > 1 && rng() % 4 == 0) {
        in += 'x'; // a cut-off last unit
    }
    return in;
}

bytes random_big5(std::mt19937 &rng, size_t len) {
    const bytes parts[] = {"The quick brown fox jumps over ",
                           "\xA4\x40\xA4\xA4\xB0\x7E",
                           "\xF9\xD5\xC9\x4A\xA1\x40",
                           "\xA1\xB3\xA1\xD1",
                           "\xA1\n",
                           "\xC8\x40",
                           "\xA1\xFF",
                           "\x80\xA0",
                           bytes(1, '\0'),
                           "IL--41",
                           "NI--e9",
                           "IL-"};
    bytes in;
    while (in.size() < len) {
        if (rng() % 4 == 0) {
            in += static_cast<char>(rng() % 256);
        } else {
            in += parts[rng() % std::size(parts)];
        }
    }
    if (rng() % 4 == 0) {
        in += '\xA4';
    }
    return in;
}

struct pair_case {
    const char *name;
    const encoding_desc *from;
    const encoding_desc *to;
    convert_fn fn;
    int unit; // of the source form; 0 for BIG5
};

const pair_case PAIRS[] = {
    {"ISO-8859-1%BIG5", &latin1_desc, &big5_desc, convert<latin1_big5>, 1},
    {"UCS-2LE%BIG5", &ucs2le_desc, &big5_desc, convert<ucs2le_big5>, 2},
    {"UCS-4LE%BIG5", &ucs4le_desc, &big5_desc, convert<ucs4le_big5>, 4},
    {"BIG5%UCS-2LE", &big5_decode_desc, &ucs2le_desc, convert<big5_ucs2le>, 0},
    {"BIG5%ISO-8859-1", &big5_decode_desc, &latin1_desc, convert<big5_latin1>, 0},
};

bytes random_input(std::mt19937 &rng, const pair_case &p, size_t chars) {
    return p.unit == 0 ? random_big5(rng, chars) : random_form_text(rng, chars, p.unit);
}

void expect_same(const test::outcome &a, const test::outcome &b, const std::string &where) {
    test::expect_same_outcome(a, b, where, test::past_output::any);
}

class StrFormLoops : public test::per_kernel_level {};
INSTANTIATE_PER_KERNEL_LEVEL(StrFormLoops);

// Every flag word, pieces of several sizes and rooms now and then too small.
TEST_P(StrFormLoops, SameAsDescriptorPathForEveryFlagWord) {
    constexpr const auto &ALL_FLAGS = test::EVERY_CONV_FLAG;
    for (const pair_case &p : PAIRS) {
        const encoding_desc from_copy = *p.from;
        const encoding_desc to_copy = *p.to;
        std::mt19937 rng(2201);
        for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
            const int flags = test::flags_of(combo, ALL_FLAGS);
            const bool one_shot = combo % 3 == 0;
            const bytes in = random_input(rng, p, 400);
            for (size_t piece : {size_t{1}, size_t{7}, in.size()}) {
                state fast(p.from, p.to, p.fn, flags, one_shot);
                state slow(&from_copy, &to_copy, p.fn, flags, one_shot);
                const std::string where = std::string(p.name) + " flags " + std::to_string(flags) +
                                          " piece " + std::to_string(piece);
                size_t pos = 0;
                size_t window = 0;
                for (int calls = 0; pos < in.size() && calls < 100000; ++calls) {
                    window = std::min(in.size(), std::max(window, pos) + piece);
                    const bytes part = in.substr(pos, window - pos);
                    const size_t room = rng() % 4 == 0 ? rng() % 16 : 4096;
                    const test::outcome a = fast.call(&part, room);
                    expect_same(a, slow.call(&part, room), where);
                    ASSERT_EQ(fast.st.hex_len, slow.st.hex_len) << where;
                    pos += a.consumed;
                    if (a.result != test::FAILED && a.consumed == 0 && !part.empty()) {
                        ++pos; // a one-shot conversion stopped at a NUL
                    } else if (a.result == test::FAILED && a.error != E2BIG &&
                               !(a.error == EINVAL && window < in.size())) {
                        ++pos; // step over what stopped it
                    }
                }
                expect_same(fast.call(nullptr, 64), slow.call(nullptr, 64), where + " flush");
            }
        }
    }
}

// Texts longer than the bulk paths' pieces, whole, at rooms that end
// anywhere in them, so that a piece ends inside a block or a character.
TEST_P(StrFormLoops, SameAsDescriptorPathAcrossPiecesAtAnyRoom) {
    for (const pair_case &p : PAIRS) {
        const encoding_desc from_copy = *p.from;
        const encoding_desc to_copy = *p.to;
        std::mt19937 rng(40960);
        for (int flags : {0, CONV_ILLEGAL_SUBST, CONV_NON_ID_DISCARD | CONV_ILLEGAL_DISCARD}) {
            const bytes in = random_input(rng, p, 24000);
            for (int k = 0; k < 60; ++k) {
                const size_t room = k < 20 ? rng() % 64 : rng() % (2 * in.size() + 64);
                state fast(p.from, p.to, p.fn, flags, k % 5 == 0);
                state slow(&from_copy, &to_copy, p.fn, flags, k % 5 == 0);
                expect_same(fast.call(&in, room), slow.call(&in, room),
                            std::string(p.name) + " flags " + std::to_string(flags) + " room " +
                                std::to_string(room));
            }
        }
    }
}

// The little-endian forms carry no byte-order mark: U+FEFF is a character
// BIG5 lacks, replaced like any other, and nothing is written for it first.
TEST(StrFormPairs, ByteOrderMarkIsACharacter) {
    state st(&ucs2le_desc, &big5_desc, convert<ucs2le_big5>, 0, false);
    const bytes in = put(0xFEFF, 2) + put('a', 2);
    const test::outcome o = st.call(&in, 16);
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(o.output, "?a");
    state decode(&big5_decode_desc, &ucs2le_desc, convert<big5_ucs2le>, 0, false);
    const bytes big5 = "\xA4\x40";
    EXPECT_EQ(decode.call(&big5, 16).output, put(0x4E00, 2));
}

} // namespace
