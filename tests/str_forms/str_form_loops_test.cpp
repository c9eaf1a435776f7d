// The compiled loops of the pairs of BIG5 and its variants with the forms
// of a Python str (modules/pairs.h) against the descriptor-pointer loop of the same
// engine: for every flag word, piece size and room, call by call, the same
// result. Each runs once per kernel level this CPU has.
#include "kernel_levels.h"
#include "pair_state.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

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
// surrogates and values past Unicode; and the variants' own: CP950's euro
// sign, box drawing and U+F8F8, a BIG5-HKSCS character beyond the BMP and
// the marks of its sequences (never after their letters here: the
// descriptor path reads no sequence).
const uint32_t SOURCE_CHARS[] = {'a',     'Z',      ' ',    '\n',   0,       0x4E00, 0x4E2D,
                                 0x6587,  0x3000,   0xFF0C, 0x00B0, 0x00A7,  0x00E9, 0x00FF,
                                 0x20AC,  0xFEFF,   0xFFFE, 0xFFFF, 0xD800,  0xDFFF, 0x1F600,
                                 0x2000B, 0x110000, 'I',    'L',    '-',     '4',    '1',
                                 'N',     'e',      0x2550, 0xF8F8, 0x20021, 0x0304, 0x030C};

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

// Bytes of a variant (CP950 or BIG5-HKSCS): BIG5's, and any lead and trail
// byte, the single bytes 0x80 and 0xFF and BIG5-HKSCS's codes of a letter
// and a mark.
bytes random_variant(std::mt19937 &rng, size_t len) {
    bytes in = random_big5(rng, len / 2);
    while (in.size() < len) {
        switch (rng() % 4) {
        case 0:
            in += static_cast<char>(0x81 + rng() % 0x7E);
            in += static_cast<char>(rng() % 2 ? 0x40 + rng() % 0x3F : 0xA1 + rng() % 0x5E);
            break;
        case 1:
            in += rng() % 2 ? "\x88\x62" : "\x88\xA5";
            break;
        case 2:
            in += rng() % 2 ? "\x80" : "\xFF";
            break;
        default:
            in += "text ";
        }
    }
    return in;
}

// Bytes of a variant in long runs of legal codes, so that the kernels' blocks
// and the bulk paths' pieces fill before what stops them: ASCII text and
// codes of BMP characters, with now and then a code beyond the BMP, a code
// of two code points (BIG5-HKSCS's), NUL or a byte that is illegal.
bytes variant_runs(std::mt19937 &rng, size_t len) {
    const bytes bmp[] = {"\xA4\x40", "\xA4\xA4", "\xA6\xCA", "\xB0\x7E",
                         "\xF9\xF9", "\xA3\xE1", "\x88\x40", "plain text "};
    const bytes others[] = {"\x87\x45", "\x87\x48",     "\xFE\xFD", "\x88\x62",
                            "\x88\xA5", bytes(1, '\0'), "\xFF",     "\xA4"};
    bytes in;
    while (in.size() < len) {
        for (unsigned run = rng() % 3000; run != 0; --run) {
            in += bmp[rng() % std::size(bmp)];
        }
        in += others[rng() % std::size(others)];
    }
    return in;
}

struct pair_case {
    const char *name;
    const encoding_desc *from;
    const encoding_desc *to;
    convert_fn fn;
    int unit; // of the source form; 0 for BIG5, -1 for a variant
};

const pair_case PAIRS[] = {
    {"ISO-8859-1%BIG5", &latin1_desc, &big5_desc, convert<latin1_big5>, 1},
    {"UCS-2LE%BIG5", &ucs2le_desc, &big5_desc, convert<ucs2le_big5>, 2},
    {"UCS-2BE%BIG5", &ucs2be_desc, &big5_desc, convert<ucs2be_big5>, 2},
    {"UCS-4LE%BIG5", &ucs4le_desc, &big5_desc, convert<ucs4le_big5>, 4},
    {"BIG5%UCS-2LE", &big5_decode_desc, &ucs2le_desc, convert<big5_ucs2le>, 0},
    {"BIG5%ISO-8859-1", &big5_decode_desc, &latin1_desc, convert<big5_latin1>, 0},
    {"UCS-2LE%CP950", &ucs2le_desc, &cp950_desc, convert<ucs2le_cp950>, 2},
    {"UCS-4LE%CP950", &ucs4le_desc, &cp950_desc, convert<ucs4le_cp950>, 4},
    {"ISO-8859-1%CP950", &latin1_desc, &cp950_desc, convert<latin1_cp950>, 1},
    {"UCS-2LE%BIG5-HKSCS", &ucs2le_desc, &big5hkscs_desc, convert<ucs2le_big5hkscs>, 2},
    {"UCS-4LE%BIG5-HKSCS", &ucs4le_desc, &big5hkscs_desc, convert<ucs4le_big5hkscs>, 4},
    {"ISO-8859-1%BIG5-HKSCS", &latin1_desc, &big5hkscs_desc, convert<latin1_big5hkscs>, 1},
    {"CP950%UCS-2LE", &cp950_desc, &ucs2le_desc, convert<cp950_ucs2le>, -1},
    {"CP950%ISO-8859-1", &cp950_desc, &latin1_desc, convert<cp950_latin1>, -1},
    {"CP950%UCS-4LE", &cp950_desc, &ucs4le_desc, convert<cp950_ucs4le>, -1},
    {"BIG5-HKSCS%UCS-4LE", &big5hkscs_desc, &ucs4le_desc, convert<big5hkscs_ucs4le>, -1},
};

bytes random_input(std::mt19937 &rng, const pair_case &p, size_t chars) {
    if (p.unit <= 0) {
        return p.unit == 0 ? random_big5(rng, chars) : random_variant(rng, chars);
    }
    return random_form_text(rng, chars, p.unit);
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

// The variants into UCS-4LE on long runs, whole and in pieces, at rooms that
// end anywhere: the kernels' runs, the pieces widened from them and the
// codes between them, as the descriptor path converts them.
TEST_P(StrFormLoops, VariantsIntoUcs4leInLongRunsAsTheDescriptorPath) {
    const pair_case pairs[] = {
        {"CP950%UCS-4LE", &cp950_desc, &ucs4le_desc, convert<cp950_ucs4le>, -1},
        {"BIG5-HKSCS%UCS-4LE", &big5hkscs_desc, &ucs4le_desc, convert<big5hkscs_ucs4le>, -1},
    };
    for (const pair_case &p : pairs) {
        const encoding_desc from_copy = *p.from;
        const encoding_desc to_copy = *p.to;
        std::mt19937 rng(8745);
        for (int flags : {0, CONV_ILLEGAL_SUBST, CONV_ILLEGAL_DISCARD}) {
            const bytes in = variant_runs(rng, 40000);
            for (int k = 0; k < 30; ++k) {
                const size_t room = k < 10 ? rng() % 8192 : rng() % (4 * in.size() + 64);
                const size_t piece = k % 3 == 0 ? in.size() : 1 + rng() % 5000;
                state fast(p.from, p.to, p.fn, flags, k % 5 == 0);
                state slow(&from_copy, &to_copy, p.fn, flags, k % 5 == 0);
                const std::string where = std::string(p.name) + " flags " + std::to_string(flags) +
                                          " room " + std::to_string(room) + " piece " +
                                          std::to_string(piece);
                const bytes part = in.substr(0, piece);
                expect_same(fast.call(&part, room), slow.call(&part, room), where);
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

// The text as each Unicode form writes it.
bytes utf8_of(const std::vector<uint32_t> &text) {
    bytes b;
    for (uint32_t c : text) {
        unsigned char mb[4];
        b.append(reinterpret_cast<const char *>(mb), utf8_encode(c, mb));
    }
    return b;
}

bytes units_of(const std::vector<uint32_t> &text, int unit) {
    bytes b;
    for (uint32_t c : text) {
        b += put(c, unit);
    }
    return b;
}

// What a stream of calls writes, the input given in pieces cut at `cuts`
// (byte offsets) and then flushed, and the characters its calls counted as
// non-identical; a call that fails but for a cut character stops the stream.
struct streamed {
    bytes output;
    size_t non_identical = 0;
    bool failed = false;
    bool operator==(const streamed &) const = default;
};

void PrintTo(const streamed &s, std::ostream *os) {
    for (unsigned char c : s.output) {
        *os << std::hex << static_cast<int>(c) << ' ';
    }
    *os << std::dec << "(" << s.non_identical << " non-identical" << (s.failed ? ", failed)" : ")");
}

streamed stream(state &st, const bytes &in, std::vector<size_t> cuts) {
    cuts.push_back(in.size());
    streamed r;
    size_t pos = 0;
    for (size_t cut : cuts) {
        const bytes part = in.substr(pos, std::max(cut, pos) - pos);
        const test::outcome o = st.call(&part, 4096);
        r.output += o.output;
        pos += o.consumed;
        if (o.result == test::FAILED && o.error != EINVAL) {
            r.failed = true;
            return r;
        }
        r.non_identical += st.st.num_non_identical; // also of a call that ends in EINVAL
    }
    r.output += st.flush(64).output;
    r.failed = pos != in.size();
    return r;
}

// Texts with BIG5-HKSCS's letters and marks.
const std::vector<std::vector<uint32_t>> HKSCS_LETTER_TEXTS = {
    {0xCA, 0x0304},
    {0xCA, 0x030C},
    {0xEA, 0x0304, 'a'},
    {0xEA, 0x030C, 0xEA, 0x0304},
    {0xCA},
    {'x', 0xEA},
    {0xCA, 'a'},
    {0xCA, 0xEA, 0x030C},
    {0x0304, 0xCA, 0x0301},
    {0xCA, 0x0304, 0x0304},
    {0xEA, 0x4E00, 0xCA, 0x0E01, 0xCA, 0x0304},
};

const struct {
    const char *name;
    convert_fn fn;
    int unit;
} HKSCS_WRITERS[] = {
    {"UCS-2LE%BIG5-HKSCS", convert<ucs2le_big5hkscs>, 2},
    {"UCS-4LE%BIG5-HKSCS", convert<ucs4le_big5hkscs>, 4},
};

streamed through_utf8_pair(const std::vector<uint32_t> &text, int flags, bool one_shot,
                           const std::vector<size_t> &char_cuts) {
    state st(&utf8_desc, &big5hkscs_desc, convert<utf8_big5hkscs>, flags, one_shot);
    std::vector<size_t> cuts;
    for (size_t c : char_cuts) {
        cuts.push_back(utf8_of({text.begin(), text.begin() + static_cast<ptrdiff_t>(c)}).size());
    }
    return stream(st, utf8_of(text), cuts);
}

// The new BIG5-HKSCS writers join a letter and its mark, also when a call
// ends between them or inside the mark, exactly as UTF-8%BIG5-HKSCS does.
TEST(StrFormPairs, HkscsLettersAsTheUtf8PairWritesThem) {
    for (const auto &w : HKSCS_WRITERS) {
        for (const auto &text : HKSCS_LETTER_TEXTS) {
            const bytes in = units_of(text, w.unit);
            for (int flags : {0, CONV_NON_ID_DISCARD}) {
                const std::string where = std::string(w.name) + " text of " +
                                          std::to_string(text.size()) + " flags " +
                                          std::to_string(flags);
                {
                    state one(w.unit == 2 ? &ucs2le_desc : &ucs4le_desc, &big5hkscs_desc, w.fn,
                              flags, true);
                    EXPECT_EQ(stream(one, in, {}), through_utf8_pair(text, flags, true, {}))
                        << where << " one-shot";
                }
                // Every cut between characters, and inside the next one.
                for (size_t c = 0; c <= text.size(); ++c) {
                    for (size_t inside : {size_t{0}, size_t{1}}) {
                        const size_t at = c * static_cast<size_t>(w.unit) + inside;
                        if (at > in.size()) {
                            continue;
                        }
                        state st(w.unit == 2 ? &ucs2le_desc : &ucs4le_desc, &big5hkscs_desc, w.fn,
                                 flags, false);
                        EXPECT_EQ(stream(st, in, {at}), through_utf8_pair(text, flags, false, {c}))
                            << where << " cut at byte " << at;
                    }
                }
            }
        }
    }
}

// Random streams of letters, marks and other characters, in random pieces.
TEST(StrFormPairs, HkscsRandomStreamsAsTheUtf8Pair) {
    // The last two are beyond the BMP: one BIG5-HKSCS has, one it lacks.
    const uint32_t chars[] = {0xCA, 0xEA, 0x0304, 0x030C, 'a', 0x4E00, 0x0E01, 0x20021, 0x2000B};
    std::mt19937 rng(8862);
    for (const auto &w : HKSCS_WRITERS) {
        for (int k = 0; k < 300; ++k) {
            std::vector<uint32_t> text(1 + rng() % 40);
            for (uint32_t &c : text) {
                c = chars[rng() % (std::size(chars) - (w.unit == 2 ? 2 : 0))];
            }
            std::vector<size_t> char_cuts;
            for (size_t c = 0; c < text.size(); ++c) {
                if (rng() % 3 == 0) {
                    char_cuts.push_back(c);
                }
            }
            std::vector<size_t> cuts;
            for (size_t c : char_cuts) {
                cuts.push_back(c * static_cast<size_t>(w.unit));
            }
            const int flags = k % 2 ? CONV_NON_ID_DISCARD : 0;
            state st(w.unit == 2 ? &ucs2le_desc : &ucs4le_desc, &big5hkscs_desc, w.fn, flags,
                     false);
            EXPECT_EQ(stream(st, units_of(text, w.unit), cuts),
                      through_utf8_pair(text, flags, false, char_cuts))
                << w.name << " stream " << k;
        }
    }
}

// The variants decode into the str forms the characters that they decode
// into UTF-8: BIG5-HKSCS's letter and mark codes as both code points.
TEST(StrFormPairs, VariantsDecodeAsTheirUtf8Pairs) {
    const struct {
        const char *name;
        const encoding_desc *from;
        convert_fn fn;
        convert_fn utf8_fn;
        const encoding_desc *to;
        int unit;
    } decoders[] = {
        {"CP950%UCS-2LE", &cp950_desc, convert<cp950_ucs2le>, convert<cp950_utf8>, &ucs2le_desc, 2},
        {"CP950%UCS-4LE", &cp950_desc, convert<cp950_ucs4le>, convert<cp950_utf8>, &ucs4le_desc, 4},
        {"BIG5-HKSCS%UCS-4LE", &big5hkscs_desc, convert<big5hkscs_ucs4le>, convert<big5hkscs_utf8>,
         &ucs4le_desc, 4},
    };
    std::mt19937 rng(950);
    for (const auto &d : decoders) {
        for (int k = 0; k < 40; ++k) {
            const bytes in = random_variant(rng, 3000);
            state form(d.from, d.to, d.fn, CONV_ILLEGAL_SUBST, false);
            state utf8(d.from, &utf8_desc, d.utf8_fn, CONV_ILLEGAL_SUBST, false);
            const test::outcome a = form.call(&in, 4 * in.size() + 64);
            const test::outcome b = utf8.call(&in, 4 * in.size() + 64);
            ASSERT_EQ(a.consumed, b.consumed) << d.name;
            std::vector<uint32_t> values;
            for (size_t i = 0; i + static_cast<size_t>(d.unit) <= a.output.size(); i += d.unit) {
                uint32_t v = 0;
                for (int j = 0; j < d.unit; ++j) {
                    v |= static_cast<uint32_t>(static_cast<unsigned char>(a.output[i + j]))
                         << (8 * j);
                }
                values.push_back(v);
            }
            EXPECT_EQ(utf8_of(values), b.output) << d.name << " text " << k;
        }
    }
}

} // namespace
