// The compiled loops of the variants' UTF-8 pairs (UTF-8 <-> CP950, UTF-8 <->
// BIG5-HKSCS) against the descriptor-pointer loop of the same engine: for
// every flag word and piece size, call by call, the same result; at every
// output room the same stopping place. And the lossless round trip of any
// bytes: UTF-8 -> variant with both hex replacement flags, then back with
// both restore flags, in one call and in random pieces with random room.
#include "big5hkscs_utf8_pair.h"
#include "counted_pair_loops.h"
#include "cp950_utf8_pair.h"
#include "kernel_levels.h"
#include "support.h"
#include "utf8_big5hkscs_pair.h"
#include "utf8_cp950_pair.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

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
struct state {
    conv_state st{};
    state(direction d, bool descriptor_path, int flags, bool one_shot = false) {
        const encoding_desc *utf8 = descriptor_path ? &utf8_copy : &utf8_desc;
        const encoding_desc *other = desc_of(d.v, descriptor_path);
        st.from_enc = d.from_utf8 ? utf8 : other;
        st.to_enc = d.from_utf8 ? other : utf8;
        EXPECT_EQ(generic_state_open(&st), 1);
        st.flags = flags;
        st.via_iconvstr = one_shot ? 1 : 0;
    }
    ~state() { generic_state_close(&st); }
    state(const state &) = delete;
    state &operator=(const state &) = delete;

    test::outcome call(const bytes &in, size_t room = 4096) {
        return test::call_once(pair_iconv, &st, &in, room);
    }
    test::outcome flush(size_t room = 4096) {
        return test::call_once(pair_iconv, &st, nullptr, room);
    }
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

// A random character of the variant's table: its code point and its code.
std::pair<uint32_t, uint32_t> table_character(variant v, std::mt19937 &rng) {
    for (;;) {
        if (v == variant::cp950) {
            const uint32_t cp = 0x80 + rng() % (0x10000 - 0x80);
            if (const uint32_t code = cp950_encode_lookup(cp); code != 0) {
                return {cp, code};
            }
            continue;
        }
        const map_row &row = big5hkscs_encode_tab[rng() % BIG5HKSCS_ENCODE_ROWS];
        return {row.key, row.value};
    }
}

// Text in the source of a direction: runs of characters of the table and of
// ASCII, characters the variant lacks, the two letters that begin the Hong
// Kong sequences (with `sequences` the sequences too), the byte-order mark,
// NUL, escapes and parts of them, ill-formed bytes of every kind.
bytes random_text(direction d, std::mt19937 &rng, size_t len, bool sequences) {
    const bytes utf8_parts[] = {"The quick brown fox ",
                                utf8(0xE9),
                                utf8(0x20AC),
                                utf8(0x1F600),
                                utf8(0x80),
                                utf8(0xF8F8),
                                utf8(0xCA),
                                utf8(0xEA),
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
    const bytes sequence_parts[] = {"\xC3\x8A\xCC\x84", "\xC3\x8A\xCC\x8C", "\xC3\xAA\xCC\x84",
                                    "\xC3\xAA\xCC\x8C"};
    bytes in;
    while (in.size() < len) {
        const unsigned pick = rng() % 9;
        if (pick < 4) {
            for (unsigned n = 1 + rng() % 20; n != 0; --n) {
                const auto [cp, code] = table_character(d.v, rng);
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

// Whether UTF-8 text holds a letter the Hong Kong encoder may read together
// with a mark after it (where the descriptor path, reading one character at
// a time, differs by design).
bool letter_before_mark(const bytes &in) {
    return in.find("\xC3\x8A\xCC") != bytes::npos || in.find("\xC3\xAA\xCC") != bytes::npos;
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
    ASSERT_EQ(a.result, b.result) << where;
    ASSERT_EQ(a.error, b.error) << where;
    ASSERT_EQ(a.consumed, b.consumed) << where;
    ASSERT_EQ(a.output, b.output) << where;
    ASSERT_FALSE(a.wrote_past_room) << where;
    ASSERT_TRUE(!a.wrote_past_output || b.wrote_past_output) << where;
}

bytes text_for_comparison(direction d, std::mt19937 &rng, size_t len) {
    bytes in;
    do {
        in = random_text(d, rng, len, false);
    } while (d.from_utf8 && d.v == variant::big5hkscs && letter_before_mark(in));
    return in;
}

// The comparisons run once per kernel level this CPU has, with conversions
// held to it: CP950 -> UTF-8 decodes with the BIG5 kernels of that level.
class VariantUtf8Levels : public test::per_kernel_level {};
INSTANTIATE_PER_KERNEL_LEVEL(VariantUtf8Levels);

TEST_P(VariantUtf8Levels, SameAsDescriptorPathForEveryFlagWordAndPieceSize) {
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

TEST_P(VariantUtf8Levels, SameAsDescriptorPathAtEveryRoom) {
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
