// The compiled loop of UCS-2BE -> CP950 against the descriptor-pointer loop
// of the same engine, once per block kernel this CPU runs: every BMP code
// point, random text for every flag word and piece size call by call, and
// every output room from zero. Counting wrappers stand in for the kernel
// table (kernels/tables/forward.cpp, an archive member the linker leaves out
// once this source defines the table), so that each test also sees the loop
// convert through the kernel it is held to, on CP950's store index.
#include "counted_pair_loops.h"
#include "cp950_store_index.h"
#include "kernel_levels.h"
#include "pair_state.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>

namespace {

// Input bytes each kernel converted, and its calls on another index.
std::atomic<size_t> converted[KERNEL_LEVELS];
std::atomic<size_t> calls_on_other_index{0};

template <int Level, kernel_fn Run> void counted(kernel_cursor *c, kernel_policy policy) {
    const unsigned char *const before = c->in;
    Run(c, policy);
    converted[Level].fetch_add(static_cast<size_t>(c->in - before));
    if (policy.index != &cp950_store_index) {
        calls_on_other_index.fetch_add(1);
    }
}

} // namespace

const bulk_kernel kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", counted<0, kernel_run_sse2>},
    {kernel_level::avx2, "avx2", counted<1, kernel_run_avx2>},
    {kernel_level::avx512, "avx512vbmi2", counted<2, kernel_run_avx512>},
};

namespace {

using test::bytes;
using test::ucs2;
using counted_pair = test::counted<ucs2be_cp950>;

const generic_pair_loop *const LOOPS[] = {&counted_pair::loop};

size_t pair_iconv(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    return generic_iconv_with({LOOPS, std::size(LOOPS)}, st, inbuf, inbytesleft, outbuf,
                              outbytesleft);
}

// Copies of the descriptors: a state that names them matches no compiled loop.
const encoding_desc ucs2be_copy = ucs2be_desc;
const encoding_desc cp950_copy = cp950_desc;

// A state on the compiled loop or on the descriptor path.
struct state : test::pair_state {
    state(bool descriptor_path, int flags, bool one_shot)
        : pair_state(descriptor_path ? &ucs2be_copy : &ucs2be_desc,
                     descriptor_path ? &cp950_copy : &cp950_desc, flags, one_shot, pair_iconv) {}
};

// The compiled loop against the descriptor path on one call: the same
// result, error, input consumed and output; nothing written past the room,
// and with `exact_tail` nothing past the output.
void expect_same(const test::outcome &a, const test::outcome &b, const std::string &where,
                 bool exact_tail = true) {
    test::expect_same_outcome(a, b, where,
                              exact_tail ? test::past_output::untouched : test::past_output::any);
}

class Ucs2beCp950Loop : public test::per_kernel_level {
  protected:
    size_t converted_here() const { return converted[static_cast<int>(GetParam())].load(); }
};
INSTANTIATE_PER_KERNEL_LEVEL(Ucs2beCp950Loop);

// A random BMP code point with a CP950 code above ASCII, or one CP950 lacks.
uint32_t code_point(std::mt19937 &rng, bool in_table) {
    for (;;) {
        const uint32_t cp = 0x80 + rng() % (0xFFFE - 0x80);
        if ((cp < 0xD800 || cp > 0xDFFF) && cp != 0xFEFF &&
            (cp950_encode_lookup(cp) != 0) == in_table) {
            return cp;
        }
    }
}

// Text of ASCII words and runs of CP950's characters, with the characters
// that set CP950 apart (its single bytes, the euro, the user-defined areas),
// what it lacks, NUL, the byte-order mark, units UCS-2 makes illegal and
// escape text.
bytes random_text(std::mt19937 &rng, size_t units) {
    const bytes pieces[] = {ucs2("The quick brown fox "),
                            ucs2({0x0080}),
                            ucs2({0xF8F8}),
                            ucs2({0x20AC, 0x2550, 0xE000, 0xEEB8, 0xF6B1}),
                            ucs2({0x0000}),
                            ucs2({0xFEFF}),
                            ucs2({0xD800}),
                            ucs2({0xFFFE}),
                            ucs2("IL--41"),
                            ucs2("NI--e9"),
                            ucs2("NI--8")};
    bytes in;
    while (in.size() < 2 * units) {
        const unsigned pick = rng() % 8;
        if (pick < 4) {
            for (unsigned n = 1 + rng() % 30; n != 0; --n) {
                in += ucs2({code_point(rng, true)});
            }
        } else if (pick == 4) {
            in += ucs2({code_point(rng, false)});
        } else {
            in += pieces[rng() % std::size(pieces)];
        }
    }
    if (rng() % 4 == 0) {
        in += '\x4E'; // a cut-off last code unit
    }
    return in;
}

// Every BMP code point but those UCS-2 makes illegal, in order: every entry
// of the store index through the kernel, under the policies it serves itself.
TEST_P(Ucs2beCp950Loop, EveryCodePointAsTheDescriptorPath) {
    bytes in;
    for (uint32_t cp = 0; cp < 0xFFFE; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF) {
            in += ucs2({cp});
        }
    }
    for (int flags : {0, CONV_NON_ID_DISCARD}) {
        const size_t before = converted_here();
        state fast(false, flags, false);
        state slow(true, flags, false);
        const test::outcome a = fast.call(&in, 2 * in.size());
        expect_same(a, slow.call(&in, 2 * in.size()), "flags " + std::to_string(flags));
        EXPECT_EQ(a.consumed, in.size());
        // All but the units the kernel leaves: CP950's single bytes, U+FEFF,
        // and the blocks they fall in.
        EXPECT_GE(converted_here() - before, in.size() - 3 * 2 * 64);
    }
    EXPECT_EQ(calls_on_other_index.load(), 0u);
}

TEST_P(Ucs2beCp950Loop, SameAsDescriptorPathForEveryFlagWordAndPieceSize) {
    std::mt19937 rng(950);
    constexpr const auto &ALL_FLAGS = test::EVERY_CONV_FLAG;
    for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
        const int flags = test::flags_of(combo, ALL_FLAGS);
        const bool one_shot = combo % 3 == 0;
        const bytes in = random_text(rng, 1500);
        for (size_t piece : {size_t{1}, size_t{3}, size_t{64}, in.size()}) {
            const std::string where =
                "flags " + std::to_string(flags) + " piece " + std::to_string(piece);
            state fast(false, flags, one_shot);
            state slow(true, flags, one_shot);
            const size_t loop_calls = counted_pair::calls.load();
            size_t pos = 0;
            size_t window = 0;
            int calls = 0;
            for (; pos < in.size() && calls < 100000; ++calls) {
                window = std::min(in.size(), std::max(window, pos) + piece);
                const bytes part = in.substr(pos, window - pos);
                const size_t room = rng() % 4 == 0 ? rng() % 16 : 4096;
                const test::outcome a = fast.call(&part, room);
                expect_same(a, slow.call(&part, room), where + " at " + std::to_string(pos), false);
                if (HasFatalFailure()) {
                    return;
                }
                pos += a.consumed;
                if (a.result != test::FAILED && a.consumed == 0 && !part.empty()) {
                    pos += 2; // a one-shot conversion stopped at a NUL
                } else if (a.result == test::FAILED && a.error != E2BIG &&
                           !(a.error == EINVAL && window < in.size())) {
                    ++pos; // step over what stopped it, to exercise what follows
                    pos += pos % 2;
                }
            }
            EXPECT_EQ(counted_pair::calls.load(), loop_calls + calls) << where;
            expect_same(fast.call(nullptr, 64), slow.call(nullptr, 64), where + " flush", false);
        }
    }
    EXPECT_EQ(calls_on_other_index.load(), 0u);
}

void put_unit(bytes *text, size_t pos, uint32_t unit) {
    (*text)[2 * pos] = static_cast<char>(unit >> 8);
    (*text)[2 * pos + 1] = static_cast<char>(unit & 0xFF);
}

// Texts whose blocks mix ASCII and pairs, with one unit the kernel leaves to
// others at each position of the first blocks.
std::vector<bytes> block_texts() {
    bytes mixed;
    for (uint32_t i = 0; i < 150; ++i) {
        mixed += i % 5 < 2 ? ucs2({'a' + i % 26}) : ucs2({0x5000 + i});
    }
    std::vector<bytes> texts{mixed};
    for (uint32_t special : {0x0080u, 0xF8F8u, 0x00E9u, 0x0000u, 0xFEFFu, 0xD800u}) {
        for (size_t pos = 0; pos < 70; pos += pos < 36 ? 1 : 11) {
            bytes t = mixed;
            put_unit(&t, pos, special);
            texts.push_back(t);
        }
    }
    return texts;
}

// One call at every room from 0 up: E2BIG at the same character, and nothing
// written past the output.
TEST_P(Ucs2beCp950Loop, EveryRoomFromZero) {
    const struct {
        int flags;
        bool one_shot;
    } modes[] = {{0, false},
                 {0, true},
                 {CONV_NON_ID_DISCARD, false},
                 {CONV_NON_ID_DISCARD | CONV_ILLEGAL_DISCARD | CONV_SKIP_NUL, true}};
    const size_t before = converted_here();
    for (const bytes &in : block_texts()) {
        for (const auto &m : modes) {
            for (size_t room = 0; room <= in.size() + 8; room += room < 72 ? 1 : 9) {
                state fast(false, m.flags, m.one_shot);
                state slow(true, m.flags, m.one_shot);
                expect_same(fast.call(&in, room), slow.call(&in, room),
                            "flags " + std::to_string(m.flags) + " room " + std::to_string(room));
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
    EXPECT_GT(converted_here(), before);
}

} // namespace
