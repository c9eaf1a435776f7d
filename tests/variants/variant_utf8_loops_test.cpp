// The compiled loops of the variants' UTF-8 pairs (UTF-8 <-> CP950, UTF-8 <->
// BIG5-HKSCS) against the descriptor-pointer loop of the same engine: for
// every flag word, piece size and kernel level, call by call, the same
// result; at every output room the same stopping place; and the level's
// kernel converting the bulk of plain text. And the lossless round trip of any
// bytes: UTF-8 -> variant with both hex replacement flags, then back with
// both restore flags, in one call and in random pieces with random room.
#include "counted_pair_loops.h"
#include "counted_utf8_kernels.h"
#include "kernel_levels.h"
#include "kernels/utf8_kernel.h"
#include "pair_state.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Counting stand-ins for the variants' BIG5 -> UTF-8 kernel tables (archive
// members of their own, which the linker leaves out once this source defines
// them), beside the UTF-8 kernel tables'.
COUNTED_UTF8_KERNEL_TABLE(cp950_utf8, test::to_utf8);
COUNTED_UTF8_KERNEL_TABLE(big5hkscs_utf8, test::to_utf8);

namespace {

using test::bytes;
using utf8_cp950_counted = test::counted<utf8_cp950>;
using cp950_utf8_counted = test::counted<cp950_utf8>;
using utf8_big5hkscs_counted = test::counted<utf8_big5hkscs>;
using big5hkscs_utf8_counted = test::counted<big5hkscs_utf8>;

const generic_pair_loop *const LOOPS[] = {&utf8_cp950_counted::loop, &cp950_utf8_counted::loop,
                                          &utf8_big5hkscs_counted::loop,
                                          &big5hkscs_utf8_counted::loop};

size_t pair_iconv(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    return generic_iconv_with({LOOPS, std::size(LOOPS)}, st, inbuf, inbytesleft, outbuf,
                              outbytesleft);
}

enum class variant { cp950, big5hkscs };

// Copies of the descriptors: a state that names them matches no compiled loop.
const encoding_desc utf8_copy = utf8_desc;
const encoding_desc cp950_copy = cp950_desc;
const encoding_desc big5hkscs_copy = big5hkscs_desc;

const encoding_desc *utf8_of(bool copy) {
    return copy ? &utf8_copy : &utf8_desc;
}

const encoding_desc *desc_of(variant v, bool copy) {
    if (v == variant::cp950) {
        return copy ? &cp950_copy : &cp950_desc;
    }
    return copy ? &big5hkscs_copy : &big5hkscs_desc;
}

// One direction of one variant's pair.
struct direction {
    variant v;
    bool from_utf8;
    std::string name() const {
        const std::string other = v == variant::cp950 ? "CP950" : "BIG5-HKSCS";
        return from_utf8 ? "UTF-8 -> " + other : other + " -> UTF-8";
    }
    size_t loop_calls() const {
        if (v == variant::cp950) {
            return from_utf8 ? utf8_cp950_counted::calls.load() : cp950_utf8_counted::calls.load();
        }
        return from_utf8 ? utf8_big5hkscs_counted::calls.load()
                         : big5hkscs_utf8_counted::calls.load();
    }
};

constexpr direction EVERY_DIRECTION[] = {{variant::cp950, true},
                                         {variant::cp950, false},
                                         {variant::big5hkscs, true},
                                         {variant::big5hkscs, false}};

// A state of one direction, on its compiled loop or on the descriptor path.
struct state : test::pair_state {
    state(direction d, bool descriptor_path, int flags, bool one_shot = false)
        : pair_state(d.from_utf8 ? utf8_of(descriptor_path) : desc_of(d.v, descriptor_path),
                     d.from_utf8 ? desc_of(d.v, descriptor_path) : utf8_of(descriptor_path), flags,
                     one_shot, pair_iconv) {}

    test::outcome call(const bytes &in, size_t room = 4096) { return pair_state::call(&in, room); }
    test::outcome flush(size_t room = 4096) { return pair_state::flush(room); }
};

bytes utf8(uint32_t value) {
    unsigned char mb[4];
    const size_t len = utf8_encode(value, mb);
    return bytes(reinterpret_cast<const char *>(mb), len);
}

bytes code_bytes(uint32_t code) {
    return code > 0xFF ? bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}
                       : bytes(1, static_cast<char>(code));
}

// A random character of the variant's table: its code point and its code;
// without `letters` none of the two that begin the Hong Kong sequences.
std::pair<uint32_t, uint32_t> table_character(variant v, std::mt19937 &rng, bool letters) {
    for (;;) {
        if (v == variant::cp950) {
            const uint32_t cp = 0x80 + rng() % (0x10000 - 0x80);
            if (const uint32_t code = cp950_encode_lookup(cp); code != 0) {
                return {cp, code};
            }
            continue;
        }
        const map_row &row = big5hkscs_encode_tab[rng() % BIG5HKSCS_ENCODE_ROWS];
        if (letters || (row.key != 0x00CA && row.key != 0x00EA)) {
            return {row.key, row.value};
        }
    }
}

// Text in the source of a direction: runs of characters of the table and of
// ASCII, characters the variant lacks, the byte-order mark, NUL, escapes and
// parts of them, ill-formed bytes of every kind; with `sequences` also the
// two letters that begin the Hong Kong sequences, the sequences and marks.
bytes random_text(direction d, std::mt19937 &rng, size_t len, bool sequences) {
    const bytes utf8_parts[] = {"The quick brown fox ",
                                utf8(0xE9),
                                utf8(0x20AC),
                                utf8(0x1F600),
                                utf8(0x80),
                                utf8(0xF8F8),
                                "\xEF\xBB\xBF",
                                bytes(1, '\0'),
                                "IL--41",
                                "NI--e9",
                                "IL-",
                                "NI--8",
                                "\xC0\xAF",
                                "\xED\xA0\x80",
                                "\xE4\xB8",
                                "\xF0\x9F\x98",
                                "\xF4\x90\x80\x80",
                                "\x80",
                                "\xFF"};
    const bytes variant_parts[] = {"The quick brown fox ",
                                   "\xA1\x0A",
                                   "\xC8\x40",
                                   "\xA1\xFF",
                                   "\x80",
                                   "\xFF",
                                   "\xA3\xE1",
                                   "\x88\x62",
                                   "\x88\xA5",
                                   "\x87\x40",
                                   bytes(1, '\0'),
                                   "IL--41",
                                   "NI--e9",
                                   "IL-",
                                   "\xC8IL--D8"};
    const bytes sequence_parts[] = {
        "\xC3\x8A\xCC\x84", "\xC3\x8A\xCC\x8C", "\xC3\xAA\xCC\x84", "\xC3\xAA\xCC\x8C", utf8(0xCA),
        utf8(0xEA),         utf8(0x0304),       utf8(0x030C),       utf8(0x0301),       "\xCC"};
    bytes in;
    while (in.size() < len) {
        const unsigned pick = rng() % 9;
        if (pick < 4) {
            for (unsigned n = 1 + rng() % 20; n != 0; --n) {
                const auto [cp, code] = table_character(d.v, rng, sequences);
                in += d.from_utf8 ? utf8(cp) : code_bytes(code);
            }
        } else if (pick < 6) {
            in += d.from_utf8 ? utf8_parts[rng() % std::size(utf8_parts)]
                              : variant_parts[rng() % std::size(variant_parts)];
        } else if (pick == 6) {
            in += static_cast<char>(rng() % 256);
        } else if (pick == 7 && sequences && d.from_utf8) {
            in += sequence_parts[rng() % std::size(sequence_parts)];
        } else {
            for (unsigned n = 1 + rng() % 40; n != 0; --n) {
                in += static_cast<char>(' ' + rng() % 95);
            }
        }
    }
    return in;
}

std::string hex_of(const bytes &in) {
    std::string out;
    char buf[4];
    for (unsigned char b : in) {
        snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

void expect_same(const test::outcome &a, const test::outcome &b, const std::string &where) {
    test::expect_same_outcome(a, b, where, test::past_output::as_reference);
}

// Text without the Hong Kong letters and marks, where the descriptor path,
// reading one character at a time, differs from the pair's reader by design.
bytes text_for_comparison(direction d, std::mt19937 &rng, size_t len) {
    return random_text(d, rng, len, false);
}

class VariantUtf8Loops : public test::per_kernel_level {};

TEST_P(VariantUtf8Loops, SameAsDescriptorPathForEveryFlagWordAndPieceSize) {
    std::mt19937 rng(950);
    constexpr const auto &ALL_FLAGS = test::EVERY_CONV_FLAG;
    for (const direction d : EVERY_DIRECTION) {
        for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
            const int flags = test::flags_of(combo, ALL_FLAGS);
            const bool one_shot = combo % 3 == 0;
            const bytes in = text_for_comparison(d, rng, 800);
            for (size_t piece : {size_t{1}, size_t{3}, size_t{64}, in.size()}) {
                const std::string where = d.name() + " flags " + std::to_string(flags) + " piece " +
                                          std::to_string(piece);
                state fast(d, false, flags, one_shot);
                state slow(d, true, flags, one_shot);
                const size_t calls_before = d.loop_calls();
                size_t pos = 0;
                size_t window = 0;
                int calls = 0;
                for (; pos < in.size() && calls < 100000; ++calls) {
                    window = std::min(in.size(), std::max(window, pos) + piece);
                    const bytes part = in.substr(pos, window - pos);
                    const size_t room = rng() % 4 == 0 ? rng() % 16 : 4096;
                    const test::outcome a = fast.call(part, room);
                    const test::outcome b = slow.call(part, room);
                    expect_same(a, b, where + " at " + std::to_string(pos) + " of " + hex_of(part));
                    if (::testing::Test::HasFatalFailure()) {
                        return;
                    }
                    pos += a.consumed;
                    if (a.result != test::FAILED && a.consumed == 0 && !part.empty()) {
                        ++pos; // a one-shot conversion stopped at a NUL
                    } else if (a.result == test::FAILED && a.error != E2BIG &&
                               !(a.error == EINVAL && window < in.size())) {
                        ++pos; // step over what stopped it, to exercise what follows
                    }
                }
                EXPECT_EQ(d.loop_calls(), calls_before + calls) << where;
                expect_same(fast.flush(64), slow.flush(64), where + " flush");
            }
        }
    }
}

TEST_P(VariantUtf8Loops, SameAsDescriptorPathAtEveryRoom) {
    std::mt19937 rng(951);
    for (const direction d : EVERY_DIRECTION) {
        for (int flags : {0, CONV_ILLEGAL_SUBST, CONV_ILLEGAL_DISCARD | CONV_SKIP_NUL,
                          CONV_NON_ID_DISCARD, CONV_NON_ID_REPLACE_HEX}) {
            const bytes in = text_for_comparison(d, rng, 300);
            for (size_t room = 0; room <= 3 * in.size() / 2 + 2; ++room) {
                const std::string where =
                    d.name() + " flags " + std::to_string(flags) + " room " + std::to_string(room);
                state fast(d, false, flags, room % 5 == 0);
                state slow(d, true, flags, room % 5 == 0);
                expect_same(fast.call(in, room), slow.call(in, room), where);
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

// Characters of the table that the kernels take (in the BMP, and no letter
// that may begin a sequence) between ASCII words: text the kernels convert
// whole.
bytes plain_text(direction d, std::mt19937 &rng, size_t len) {
    bytes in;
    while (in.size() < len) {
        for (unsigned n = 1 + rng() % 30; n != 0; --n) {
            const auto [cp, code] = table_character(d.v, rng, false);
            if (cp < 0x10000) {
                in += d.from_utf8 ? utf8(cp) : code_bytes(code);
            }
        }
        in += rng() % 2 == 0 ? "The quick brown fox. " : ", ";
    }
    return in;
}

TEST_P(VariantUtf8Loops, TheLevelsKernelConvertsTheBulk) {
    std::mt19937 rng(952);
    const int level = static_cast<int>(GetParam());
    for (const direction d : EVERY_DIRECTION) {
        const int dir = d.from_utf8 ? test::from_utf8 : test::to_utf8;
        const bytes in = plain_text(d, rng, 6000);
        size_t before[KERNEL_LEVELS];
        for (int k = 0; k < KERNEL_LEVELS; ++k) {
            before[k] = test::kernel_converted[k][dir].load();
        }
        state st(d, false, 0);
        const test::outcome o = st.call(in, 3 * in.size());
        EXPECT_EQ(o.result, 0u) << d.name();
        EXPECT_EQ(o.consumed, in.size()) << d.name();
        for (int k = 0; k < KERNEL_LEVELS; ++k) {
            const size_t done = test::kernel_converted[k][dir].load() - before[k];
            EXPECT_EQ(done, k == level ? in.size() : 0) << d.name() << " level " << k;
        }
    }
}

INSTANTIATE_PER_KERNEL_LEVEL(VariantUtf8Loops);

// --- BIG5-HKSCS: a letter and its mark in separate calls -------------------

// What a stream of calls made of a text: the output, the flush's included,
// the characters the target lacks (counted only with ample room, where no
// character is staged twice), and where and why calls stopped short of an
// incomplete character or E2BIG.
struct stream_result {
    bytes output;
    size_t non_identical = 0;
    std::vector<std::pair<size_t, int>> stops;
    bool operator==(const stream_result &) const = default;
};

void PrintTo(const stream_result &r, std::ostream *os) {
    *os << hex_of(r.output) << "(" << r.non_identical << " lacking";
    for (const auto &[at, error] : r.stops) {
        *os << ", " << strerror(error) << " at " << at;
    }
    *os << ")";
}

// Feeds `in` to a fresh UTF-8 -> BIG5-HKSCS state on the pair's loop as
// iconv(1) does: pieces of at most `piece` bytes, what a call leaves carried
// over to the next, an incomplete character completed by the next piece,
// E2BIG retried with more room; then a flushing reset. A call stopped by
// illegal input is stepped over by one byte, to go on with what follows.
// With `rng` the room of each call is random and small.
stream_result hkscs_stream(int flags, const bytes &in, size_t piece, std::mt19937 *rng) {
    state st({variant::big5hkscs, true}, false, flags);
    stream_result r;
    size_t pos = 0;
    size_t window = 0;
    size_t extra = 0;
    while (pos < in.size()) {
        window = std::min(in.size(), std::max(window, pos) + piece);
        const size_t room = rng != nullptr ? (*rng)() % 8 + extra : 4096;
        const test::outcome o = st.call(in.substr(pos, window - pos), room);
        EXPECT_FALSE(o.wrote_past_room);
        pos += o.consumed;
        r.output += o.output;
        if (rng == nullptr) {
            r.non_identical += st.st.num_non_identical;
        }
        extra = o.error == E2BIG && o.consumed == 0 && o.output.empty() ? extra * 2 + 1 : 0;
        if (o.result != test::FAILED || o.error == E2BIG ||
            (o.error == EINVAL && window < in.size())) {
            continue;
        }
        r.stops.emplace_back(pos, o.error);
        if (o.error == EINVAL) {
            break; // the text ends inside a character
        }
        ++pos;
    }
    for (size_t room = rng != nullptr ? 1 : 4096;; room *= 2) {
        const test::outcome o = st.flush(room);
        r.output += o.output;
        if (o.error != E2BIG) {
            EXPECT_EQ(o.result, 0u);
            break;
        }
    }
    return r;
}

// Text rich in what the Hong Kong encoder reads together: the letters, the
// marks and the sequences, next to anything else.
bytes hkscs_text(std::mt19937 &rng, size_t len) {
    const direction d{variant::big5hkscs, true};
    const bytes parts[] = {"\xC3\x8A", "\xC3\xAA", "\xCC\x84", "\xCC\x8C", "\xCC\x81", "\xCC"};
    bytes in;
    while (in.size() < len) {
        in += rng() % 2 == 0 ? parts[rng() % std::size(parts)] : random_text(d, rng, 1, true);
    }
    return in;
}

TEST(Big5HkscsPieces, PiecesOfEverySizeAndTheFlushEqualOneCallForEveryFlagWord) {
    std::mt19937 rng(8862);
    constexpr const auto &ALL_FLAGS = test::EVERY_CONV_FLAG;
    for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
        const int flags = test::flags_of(combo, ALL_FLAGS);
        bytes in = hkscs_text(rng, 120);
        if (combo % 2 == 0) {
            in += rng() % 2 == 0 ? "\xC3\x8A" : "\xC3\xAA\xCC"; // the letter last
        }
        const stream_result whole = hkscs_stream(flags, in, in.size(), nullptr);
        for (size_t piece = 1; piece <= 9; ++piece) {
            const std::string where = "flags " + std::to_string(flags) + " piece " +
                                      std::to_string(piece) + " of " + hex_of(in);
            ASSERT_EQ(hkscs_stream(flags, in, piece, nullptr), whole) << where;
            ASSERT_EQ(hkscs_stream(flags, in, piece, &rng).output, whole.output)
                << where << " with little room";
        }
    }
}

// The descriptor path reads one character at a time through the UTF-8
// descriptor: the letter and the mark go out apart, whole or cut.
TEST(Big5HkscsPieces, TheDescriptorPathWritesTheLetterAndTheMarkApart) {
    const bytes in = "\xC3\x8A\xCC\x84";
    for (size_t cut : {size_t{1}, size_t{2}, size_t{3}, in.size()}) {
        state slow({variant::big5hkscs, true}, true, CONV_NON_ID_REPLACE_HEX);
        const test::outcome first = slow.call(in.substr(0, cut));
        const bytes rest = in.substr(first.consumed);
        EXPECT_EQ(first.output + slow.call(rest).output + slow.flush().output,
                  "\x88\x66NI--CCNI--84")
            << "cut at " << cut;
    }
}

// --- The round trip ------------------------------------------------------------

constexpr int REPLACE = CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX;
constexpr int RESTORE = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

// Whether the input holds U+FEFF (consumed without output) or text that
// looks like an escape.
bool excluded(const bytes &in) {
    if (in.find("\xEF\xBB\xBF") != bytes::npos) {
        return true;
    }
    for (size_t at = 0; at + 6 <= in.size(); ++at) {
        if ((in.compare(at, 4, "IL--") == 0 || in.compare(at, 4, "NI--") == 0) &&
            isxdigit(static_cast<unsigned char>(in[at + 4])) &&
            isxdigit(static_cast<unsigned char>(in[at + 5]))) {
            return true;
        }
    }
    return false;
}

bytes in_one_call(direction d, int flags, const bytes &in) {
    state st(d, false, flags);
    const test::outcome o = st.call(in, in.size() * 24 + 64);
    EXPECT_NE(o.result, test::FAILED) << strerror(o.error);
    EXPECT_EQ(o.consumed, in.size());
    return o.output + st.flush().output;
}

// In random pieces with random room, retried after E2BIG and carrying
// unconsumed input over, as iconv(1) feeds a converter; then flushed.
bytes in_pieces(direction d, int flags, const bytes &in, std::mt19937 &rng) {
    state st(d, false, flags);
    bytes out;
    size_t pos = 0;
    size_t window = 0;
    size_t extra = 0;
    while (pos < in.size()) {
        window = std::min(in.size(), std::max(window, pos) + 1 + rng() % 40);
        const test::outcome o = st.call(in.substr(pos, window - pos), rng() % 60 + extra);
        pos += o.consumed;
        out += o.output;
        if (o.result != test::FAILED || (o.error == EINVAL && window < in.size())) {
            continue;
        }
        if (o.error != E2BIG) {
            ADD_FAILURE() << d.name() << ": " << strerror(o.error);
            return out;
        }
        extra = o.consumed == 0 && o.output.empty() ? extra * 2 + 1 : 0;
    }
    return out + st.flush().output;
}

TEST(VariantUtf8RoundTrip, AnyBytesComeBackByteForByte) {
    for (const variant v : {variant::cp950, variant::big5hkscs}) {
        const direction there{v, true};
        const direction back{v, false};
        std::mt19937 rng(2026);
        int tried = 0;
        for (int round = 0; round < 400; ++round) {
            const bytes in = random_text(there, rng, 1 + rng() % 600, true) + "z";
            if (excluded(in)) {
                continue;
            }
            ++tried;
            const std::string where = there.name() + " round " + std::to_string(round);
            const bytes encoded = in_one_call(there, REPLACE, in);
            ASSERT_EQ(in_one_call(back, RESTORE, encoded), in) << where;
            const bytes encoded_in_pieces = in_pieces(there, REPLACE, in, rng);
            ASSERT_EQ(in_pieces(back, RESTORE, encoded_in_pieces, rng), in) << where;
        }
        EXPECT_GT(tried, 200);
    }
}

} // namespace
