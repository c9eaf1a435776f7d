// The compiled loops of both UTF-8 pairs, at every kernel level, against the
// descriptor-pointer loop of the same engine: for every flag word and piece
// size, call by call, the same result; at every output room the same
// stopping place. Counting stand-ins stand for the pairs' loops and the
// UTF-8 kernel table (an archive member the linker leaves out once this
// source defines it), so that a loop or a kernel bypassed fails the tests.
#include "counted_pair_loops.h"
#include "counted_utf8_kernels.h"
#include "kernel_levels.h"
#include "pair_state.h"
#include "utf8_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

using counted_utf8_big5 = test::counted<utf8_big5>;
using counted_big5_utf8 = test::counted<big5_utf8>;
const generic_pair_loop *const counted_loops[] = {&counted_utf8_big5::loop,
                                                  &counted_big5_utf8::loop};
const generic_pair_list utf8_test_pairs = {counted_loops, 2};

namespace {

using test::bytes;
using test::direction;
using test::utf8;

size_t loop_calls(direction d) {
    return d == direction::utf8_to_big5 ? counted_utf8_big5::calls.load()
                                        : counted_big5_utf8::calls.load();
}

// Characters of the BIG5 table, by their Unicode value.
uint32_t table_value(std::mt19937 &rng) {
    return unicode_big5_tab[rng() % UNICODE_BIG5_TAB_ROWS].key;
}

// UTF-8 as the loops meet it: ASCII words and runs of characters of the
// table, characters BIG5 lacks (two, three and four bytes), the byte-order
// mark, NUL, escapes and parts of them, and ill-formed bytes of every kind.
bytes random_utf8(std::mt19937 &rng, size_t len) {
    const bytes parts[] = {"The quick brown fox ",
                           utf8(0xE9),
                           utf8(0x20AC),
                           utf8(0x1F600),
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
    bytes in;
    while (in.size() < len) {
        const unsigned pick = rng() % 8;
        if (pick < 4) {
            for (unsigned n = 1 + rng() % 20; n != 0; --n) {
                in += utf8(table_value(rng));
            }
        } else if (pick < 6) {
            in += parts[rng() % std::size(parts)];
        } else if (pick == 6) {
            in += static_cast<char>(rng() % 256);
        } else {
            for (unsigned n = 1 + rng() % 40; n != 0; --n) {
                in += static_cast<char>(' ' + rng() % 95);
            }
        }
    }
    if (rng() % 4 == 0) {
        in += "\xE4\xB8"; // a cut-off last character
    }
    return in;
}

// BIG5 as the loops meet it: ASCII, runs of pairs of both trail ranges,
// illegal and unmapped pairs, a lead byte before ASCII, NUL and escapes.
bytes random_big5(std::mt19937 &rng, size_t len) {
    const bytes parts[] = {"The quick brown fox ",
                           "\xA1\x0A",
                           "\xC8\x40",
                           "\xA1\xFF",
                           "\x80\xA0",
                           bytes(1, '\0'),
                           "IL--41",
                           "NI--e9",
                           "IL-",
                           "NI--8",
                           "\xC8IL--D8"};
    bytes in;
    while (in.size() < len) {
        const unsigned pick = rng() % 8;
        if (pick < 4) {
            for (unsigned n = 1 + rng() % 20; n != 0; --n) {
                const uint32_t code = unicode_big5_tab[rng() % UNICODE_BIG5_TAB_ROWS].value;
                in += static_cast<char>(code >> 8);
                in += static_cast<char>(code & 0xFF);
            }
        } else if (pick < 6) {
            in += parts[rng() % std::size(parts)];
        } else if (pick == 6) {
            in += static_cast<char>(rng() % 256);
        } else {
            for (unsigned n = 1 + rng() % 40; n != 0; --n) {
                in += static_cast<char>(' ' + rng() % 95);
            }
        }
    }
    if (rng() % 4 == 0) {
        in += '\xA4';
    }
    return in;
}

bytes random_text(direction d, std::mt19937 &rng, size_t len) {
    return d == direction::utf8_to_big5 ? random_utf8(rng, len) : random_big5(rng, len);
}

} // namespace
namespace test {
inline std::string hex_of(const bytes &in) {
    std::string out;
    char buf[4];
    for (unsigned char b : in) {
        snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}
} // namespace test
namespace {

// Bytes past the output change only where a run the full step took back
// changed them on the descriptor path too.
void expect_same(const test::outcome &a, const test::outcome &b, const std::string &where) {
    test::expect_same_outcome(a, b, where, test::past_output::as_reference);
}

constexpr const auto &ALL_FLAGS = test::EVERY_CONV_FLAG;
constexpr direction BOTH[] = {direction::utf8_to_big5, direction::big5_to_utf8};

class Utf8Kernels : public test::per_kernel_level {};
INSTANTIATE_PER_KERNEL_LEVEL(Utf8Kernels);

TEST_P(Utf8Kernels, SameAsDescriptorPathForEveryFlagWordAndPieceSize) {
    std::mt19937 rng(1913);
    for (direction d : BOTH) {
        for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
            const int flags = test::flags_of(combo, ALL_FLAGS);
            const bool one_shot = combo % 3 == 0;
            const bytes in = random_text(d, rng, 2000);
            for (size_t piece : {size_t{1}, size_t{3}, size_t{64}, in.size()}) {
                const std::string where = std::string(test::direction_name(d)) + " flags " +
                                          std::to_string(flags) + " piece " + std::to_string(piece);
                test::state fast(d, false, flags, one_shot);
                test::state slow(d, true, flags, one_shot);
                const size_t calls_before = loop_calls(d);
                size_t pos = 0;
                size_t window = 0;
                int calls = 0;
                for (; pos < in.size() && calls < 100000; ++calls) {
                    window = std::min(in.size(), std::max(window, pos) + piece);
                    const bytes part = in.substr(pos, window - pos);
                    const size_t room = rng() % 4 == 0 ? rng() % 16 : 4096;
                    const test::outcome a = fast.call(part, room);
                    const test::outcome b = slow.call(part, room);
                    expect_same(a, b,
                                where + " at " + std::to_string(pos) + " of " + test::hex_of(part));
                    if (::testing::Test::HasFatalFailure()) {
                        return;
                    }
                    ASSERT_EQ(fast.st.hex_len, slow.st.hex_len) << where;
                    pos += a.consumed;
                    if (a.result != test::FAILED && a.consumed == 0 && !part.empty()) {
                        ++pos; // a one-shot conversion stopped at a NUL
                    } else if (a.result == test::FAILED && a.error != E2BIG &&
                               !(a.error == EINVAL && window < in.size())) {
                        ++pos; // step over what stopped it, to exercise what follows
                    }
                }
                EXPECT_EQ(loop_calls(d), calls_before + calls) << where;
                expect_same(fast.flush(64), slow.flush(64), where + " flush");
            }
        }
    }
}

// Runs of ASCII and of characters of the table, one to a dozen in turns, now
// and then something the full step must take: characters fall on every
// place of a block, its last bytes included.
bytes mixed_text(direction d, std::mt19937 &rng, size_t len, bool clean,
                 unsigned longest_run = 12) {
    // Among them three-byte sequences that look like the characters of a
    // run: U+0800 and U+D7FF (well-formed after E0 and ED), the overlong
    // forms of U+0000 and of U+00A7 (a character of the table), U+FFFF, and
    // U+3400, which BIG5 lacks.
    const bytes utf8_stoppers[] = {bytes(1, '\0'), utf8(0xE9),     utf8(0x1F600),  "\xEF\xBB\xBF",
                                   "\xE4\xB8",     "\xED\xA0\x80", "\xFF",         utf8(0x0800),
                                   utf8(0xD7FF),   "\xE0\x80\x80", "\xE0\x82\xA7", utf8(0xFFFF),
                                   utf8(0x3400)};
    const bytes big5_stoppers[] = {bytes(1, '\0'), "\xA1\x0A", "\xC8\x40", "\xFF", "\xA1\xFF"};
    bytes in;
    bool ascii = rng() % 2 == 0;
    while (in.size() < len) {
        for (unsigned n = 1 + rng() % longest_run; n != 0; --n) {
            if (ascii) {
                in += static_cast<char>(' ' + rng() % 95);
                continue;
            }
            const map_row &row = unicode_big5_tab[rng() % UNICODE_BIG5_TAB_ROWS];
            if (d == direction::utf8_to_big5) {
                in += utf8(row.key);
            } else {
                in += static_cast<char>(row.value >> 8);
                in += static_cast<char>(row.value & 0xFF);
            }
        }
        ascii = !ascii;
        if (!clean && rng() % 16 == 0) {
            in += d == direction::utf8_to_big5 ? utf8_stoppers[rng() % std::size(utf8_stoppers)]
                                               : big5_stoppers[rng() % std::size(big5_stoppers)];
        }
    }
    return in;
}

// Runs of up to 60 characters, which the wider kernels take many at a time,
// with the sequences that end such a run at every place in it.
TEST_P(Utf8Kernels, SameAsDescriptorPathOnLongRuns) {
    std::mt19937 rng(4097);
    for (direction d : BOTH) {
        for (int flags : {0, CONV_NON_ID_DISCARD, CONV_NON_ID_REPLACE_HEX}) {
            for (int round = 0; round < 40; ++round) {
                const bytes in = mixed_text(d, rng, 2000, round % 4 == 0, 60);
                for (size_t room : {size_t{31}, size_t{32}, size_t{33}, 3 * in.size()}) {
                    const std::string where =
                        std::string(test::direction_name(d)) + " flags " + std::to_string(flags) +
                        " round " + std::to_string(round) + " room " + std::to_string(room);
                    test::state fast(d, false, flags, round % 5 == 0);
                    test::state slow(d, true, flags, round % 5 == 0);
                    expect_same(fast.call(in, room), slow.call(in, room), where);
                }
            }
        }
    }
}

// A run of CJK characters with one three-byte sequence that is no
// character of the table put at every place in it.
TEST_P(Utf8Kernels, AnOddSequenceAtEveryPlaceOfARun) {
    const bytes odd[] = {utf8(0x0800), utf8(0xD7FF), "\xE0\x82\xA7", "\xED\xA0\x80",
                         utf8(0xFFFF), utf8(0x3400), "\xE4\xB8\x41", "\xE4\xC0\x80"};
    const uint32_t ideographs[] = {0x4E00, 0x4E01, 0x4E03, 0x4E08, 0x4E09, 0x4E0A, 0x4E0B, 0x4E0D};
    for (const bytes &seq : odd) {
        for (size_t at = 0; at < 40; ++at) {
            bytes in;
            for (size_t k = 0; k < 40; ++k) {
                in += k == at ? seq : utf8(ideographs[k % std::size(ideographs)]);
            }
            for (int flags : {0, CONV_NON_ID_DISCARD}) {
                const std::string where =
                    "at " + std::to_string(at) + " flags " + std::to_string(flags);
                test::state fast(direction::utf8_to_big5, false, flags);
                test::state slow(direction::utf8_to_big5, true, flags);
                expect_same(fast.call(in), slow.call(in), where);
            }
        }
    }
}

TEST_P(Utf8Kernels, SameAsDescriptorPathOnMixedTextAtEveryRoom) {
    std::mt19937 rng(4096);
    for (direction d : BOTH) {
        for (int flags : {0, CONV_ILLEGAL_SUBST, CONV_ILLEGAL_DISCARD | CONV_SKIP_NUL,
                          CONV_NON_ID_DISCARD, CONV_NON_ID_REPLACE_HEX}) {
            for (bool clean : {true, false}) {
                const bytes in = mixed_text(d, rng, 600, clean);
                for (size_t room = 0; room <= 3 * in.size() / 2 + 2; ++room) {
                    const std::string where = std::string(test::direction_name(d)) + " flags " +
                                              std::to_string(flags) + " room " +
                                              std::to_string(room);
                    test::state fast(d, false, flags, room % 5 == 0);
                    test::state slow(d, true, flags, room % 5 == 0);
                    expect_same(fast.call(in, room), slow.call(in, room), where);
                }
            }
        }
    }
}

// Something the full step must take, at every place of the first blocks of
// clean text: the blocks' checks of their structure see it wherever it falls.
TEST_P(Utf8Kernels, SameAsDescriptorPathWithAStopperAtEveryPlace) {
    std::mt19937 rng(65);
    const std::vector<bytes> utf8_stoppers = {
        "\xC3", "\xE4\xB8",         "\xE4\xB8\x41", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xC1\xBF",
        "\x80", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "\xEF\xBB\xBF", bytes(1, '\0'), utf8(0xE9)};
    const std::vector<bytes> big5_stoppers = {"\xA4", "\xA1\x0A", "\xC8\x40",
                                              "\xFF", "\x80",     bytes(1, '\0')};
    for (direction d : BOTH) {
        const bytes clean = mixed_text(d, rng, 300, true);
        const auto &stoppers = d == direction::utf8_to_big5 ? utf8_stoppers : big5_stoppers;
        for (const bytes &stopper : stoppers) {
            for (size_t at = 0; at < 140; ++at) {
                const bytes in = clean.substr(0, at) + stopper + clean.substr(at);
                for (int flags : {0, CONV_ILLEGAL_SUBST | CONV_NON_ID_DISCARD}) {
                    const std::string where = std::string(test::direction_name(d)) + " at " +
                                              std::to_string(at) + " flags " +
                                              std::to_string(flags);
                    test::state fast(d, false, flags, at % 2 == 0);
                    test::state slow(d, true, flags, at % 2 == 0);
                    expect_same(fast.call(in), slow.call(in), where);
                }
            }
        }
    }
}

TEST_P(Utf8Kernels, TheLevelsKernelConvertsTheBulk) {
    std::mt19937 rng(77);
    const int level = static_cast<int>(GetParam());
    for (direction d : BOTH) {
        const int dir = d == direction::utf8_to_big5 ? 0 : 1;
        const bytes in = mixed_text(d, rng, 4000, true);
        size_t before[KERNEL_LEVELS];
        for (int k = 0; k < KERNEL_LEVELS; ++k) {
            before[k] = test::kernel_converted[k][dir].load();
        }
        test::state st(d, false, 0);
        const size_t calls_before = loop_calls(d);
        const test::outcome o = st.call(in, 3 * in.size());
        EXPECT_EQ(o.result, 0u);
        EXPECT_EQ(o.consumed, in.size());
        EXPECT_EQ(loop_calls(d), calls_before + 1);
        for (int k = 0; k < KERNEL_LEVELS; ++k) {
            const size_t done = test::kernel_converted[k][dir].load() - before[k];
            EXPECT_EQ(done, k == level ? in.size() : 0)
                << test::direction_name(d) << " level " << k;
        }
    }
}

} // namespace
