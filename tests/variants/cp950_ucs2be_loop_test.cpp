// The compiled loop of CP950 -> UCS-2BE, which decodes with the BIG5 pair's
// decoding kernels over CP950's index, against the descriptor-pointer loop
// of the same engine at every kernel level: for every flag word and piece
// size, call by call, and at every output room, the same result; and the
// kernel of the level does the bulk of the work. Counting wrappers stand in
// for the kernel table (kernels/tables/decode.cpp, an archive member
// the linker leaves out once this source defines the table).
#include "counted_pair_loops.h"
#include "kernel_levels.h"
#include "kernels/decode_kernel.h"
#include "pair_state.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>

namespace {

// Input bytes each decoding kernel converted.
std::atomic<size_t> converted[KERNEL_LEVELS];

template <int Level, decode_fn Run> bool counted(decode_cursor *c) {
    const unsigned char *const before = c->in;
    const bool more = Run(c);
    converted[Level].fetch_add(static_cast<size_t>(c->in - before));
    return more;
}

} // namespace

const decode_kernel decode_kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", counted<0, decode_run_sse2>},
    {kernel_level::avx2, "avx2", counted<1, decode_run_avx2>},
    {kernel_level::avx512, "avx512vbmi2", counted<2, decode_run_avx512>},
};

namespace {

using test::bytes;
using test::hex_bytes;
using counted_loop = test::counted<cp950_ucs2be>;

const generic_pair_loop *const LOOPS[] = {&counted_loop::loop};

size_t pair_iconv(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    return generic_iconv_with({LOOPS, std::size(LOOPS)}, st, inbuf, inbytesleft, outbuf,
                              outbytesleft);
}

// Copies of the descriptors: a state that names them matches no compiled loop.
const encoding_desc cp950_copy = cp950_desc;
const encoding_desc ucs2be_copy = ucs2be_desc;

struct state : test::pair_state {
    state(bool descriptor_path, int flags, bool one_shot)
        : pair_state(descriptor_path ? &cp950_copy : &cp950_desc,
                     descriptor_path ? &ucs2be_copy : &ucs2be_desc, flags, one_shot, pair_iconv) {}
};

// CP950 text in runs of ASCII and of pairs (of both trail ranges and of the
// rows BIG5 lacks) of one to 48 characters, so that whole blocks of each
// come, and now and then what the full step must take: NUL, the single
// bytes 0x80 and 0xFF, a lead byte before a byte that is no trail, a pair
// without a character, a cut pair at the end.
bytes cp950_text(std::mt19937 &rng, size_t len) {
    const unsigned char pairs[][2] = {{0xA4, 0x40}, {0xA4, 0xA4}, {0xB0, 0x7E}, {0xA1, 0x40},
                                      {0xF9, 0xF9}, {0xC8, 0x7A}, {0xA3, 0xE1}, {0x81, 0x40}};
    const bytes stoppers[] = {bytes(1, '\0'),          hex_bytes({0x80}),
                              hex_bytes({0xFF}),       hex_bytes({0xA1, 0x0A}),
                              hex_bytes({0xA1, 0x20}), hex_bytes({0xC6, 0xA1})};
    bytes in;
    bool ascii = rng() % 2 == 0;
    while (in.size() < len) {
        for (unsigned n = 1 + rng() % 48; n != 0; --n) {
            if (ascii) {
                in += static_cast<char>(' ' + rng() % 95);
            } else {
                const unsigned char *pair = pairs[rng() % std::size(pairs)];
                in += static_cast<char>(pair[0]);
                in += static_cast<char>(pair[1]);
            }
        }
        ascii = !ascii;
        if (rng() % 6 == 0) {
            in += stoppers[rng() % std::size(stoppers)];
        }
    }
    if (rng() % 4 == 0) {
        in += '\xA4';
    }
    return in;
}

void expect_same(const test::outcome &a, const test::outcome &b, const std::string &where) {
    test::expect_same_outcome(a, b, where, test::past_output::any);
}

class Cp950DecodeLevels : public test::per_kernel_level {
  protected:
    void SetUp() override {
        per_kernel_level::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(decode_kernel_in_use(), GetParam());
        }
    }
};
INSTANTIATE_PER_KERNEL_LEVEL(Cp950DecodeLevels);

TEST_P(Cp950DecodeLevels, SameAsDescriptorPathForEveryFlagWordAndPieceSize) {
    std::mt19937 rng(950);
    constexpr const auto &ALL_FLAGS = test::EVERY_CONV_FLAG;
    for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
        const int flags = test::flags_of(combo, ALL_FLAGS);
        const bool one_shot = combo % 3 == 0;
        const bytes in = cp950_text(rng, 1500);
        for (size_t piece : {size_t{3}, size_t{64}, in.size()}) {
            const std::string where =
                "flags " + std::to_string(flags) + " piece " + std::to_string(piece);
            state fast(false, flags, one_shot);
            state slow(true, flags, one_shot);
            const size_t calls_before = counted_loop::calls.load();
            size_t pos = 0;
            size_t window = 0;
            int calls = 0;
            for (; pos < in.size() && calls < 100000; ++calls) {
                window = std::min(in.size(), std::max(window, pos) + piece);
                const bytes part = in.substr(pos, window - pos);
                const size_t room = rng() % 4 == 0 ? rng() % 16 : 4096;
                const test::outcome a = fast.call(&part, room);
                const test::outcome b = slow.call(&part, room);
                expect_same(a, b, where + " at " + std::to_string(pos));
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
            EXPECT_EQ(counted_loop::calls.load(), calls_before + calls) << where;
        }
    }
}

TEST_P(Cp950DecodeLevels, SameAsDescriptorPathAtEveryRoom) {
    std::mt19937 rng(951);
    for (int flags : {0, CONV_ILLEGAL_SUBST, CONV_ILLEGAL_DISCARD | CONV_SKIP_NUL}) {
        const bytes in = cp950_text(rng, 700);
        for (size_t room = 0; room <= 2 * in.size() + 2; ++room) {
            const std::string where =
                "flags " + std::to_string(flags) + " room " + std::to_string(room);
            state fast(false, flags, room % 5 == 0);
            state slow(true, flags, room % 5 == 0);
            expect_same(fast.call(&in, room), slow.call(&in, room), where);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

// Runs of ASCII and of pairs of one to 48 characters: all but the first
// character (the full step settles the byte order) and the tail go through
// the kernel of the level, and none through another's.
TEST_P(Cp950DecodeLevels, TheLevelsKernelConvertsTheBulk) {
    std::mt19937 rng(952);
    bytes in;
    while (in.size() < 4000) {
        for (unsigned n = 1 + rng() % 48; n != 0; --n) {
            in += static_cast<char>('a' + rng() % 26);
        }
        for (unsigned n = 1 + rng() % 48; n != 0; --n) {
            in += hex_bytes(
                {0x81 + static_cast<int>(rng() % 0x40), 0x40 + static_cast<int>(rng() % 0x3F)});
        }
    }
    size_t before[KERNEL_LEVELS];
    for (int k = 0; k < KERNEL_LEVELS; ++k) {
        before[k] = converted[k].load();
    }
    state fast(false, CONV_ILLEGAL_SUBST, false);
    const test::outcome o = fast.call(&in, 2 * in.size());
    EXPECT_EQ(o.consumed, in.size());
    for (int k = 0; k < KERNEL_LEVELS; ++k) {
        const size_t done = converted[k].load() - before[k];
        if (k == static_cast<int>(GetParam())) {
            EXPECT_GE(done, in.size() - 2 - 8) << decode_kernel_table[k].name;
        } else {
            EXPECT_EQ(done, 0u) << decode_kernel_table[k].name;
        }
    }
}

} // namespace
