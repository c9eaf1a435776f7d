// The compiled loop of BIG5 -> UCS-2BE against the descriptor-pointer loop of
// the same engine: for every flag word and piece size, call by call, the same
// result; and the loop is what serves the pair, through the engine and the
// decoding module's entry points. The entry points are declared here on a
// counting stand-in for the pair (counted_pair_loops.h).
#include "counted_pair_loops.h"
#include "kernel_levels.h"
#include "kernels/decode_kernel.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

using counted_pair = test::counted<big5_ucs2be>;
ICV_PAIR_MODULE(counted_pair)

namespace {

using test::bytes;
using test::hex_bytes;

size_t decode_loop_calls() {
    return counted_pair::calls.load();
}

// A state converting through `from` and `to`; copies of the descriptors make
// the engine take the descriptor-pointer path.
struct state {
    conv_state st{};
    state(const encoding_desc *from, const encoding_desc *to, int flags, bool one_shot) {
        st.from_enc = from;
        st.to_enc = to;
        EXPECT_EQ(_generic_iconv_open(&st), 1);
        st.flags = flags;
        st.via_iconvstr = one_shot ? 1 : 0;
    }
    ~state() { _generic_iconv_close(&st); }

    test::outcome call(const bytes *in, size_t room) {
        return test::call_once(_generic_iconv, &st, in, room);
    }
};

bytes random_big5(std::mt19937 &rng, size_t len) {
    const std::vector<bytes> parts = {bytes("The quick brown fox jumps over "),
                                      hex_bytes({0xA4, 0x40, 0xA4, 0x41, 0xA1, 0x40, 0xF9, 0xD5}),
                                      hex_bytes({0xC9, 0x4A, 0xF9, 0xDC, 0xC6, 0xA1, 0xA1, 0xFE}),
                                      hex_bytes({0xA1, 0x0A}),
                                      hex_bytes({0xC8, 0x40}),
                                      hex_bytes({0xA1, 0xFF}),
                                      hex_bytes({0x80, 0xA0}),
                                      bytes(1, '\0'),
                                      bytes("IL--41"),
                                      bytes("NI--e9"),
                                      bytes("IL-"),
                                      bytes("NI--8"),
                                      hex_bytes({0xC8}) + "IL--D8"};
    bytes in;
    while (in.size() < len) {
        if (rng() % 3 == 0) {
            in += static_cast<char>(rng() % 256);
        } else {
            in += parts[rng() % parts.size()];
        }
    }
    if (rng() % 4 == 0) {
        in += '\xA4'; // a cut-off last character
    }
    return in;
}

constexpr const auto &ALL_FLAGS = test::EVERY_CONV_FLAG;

// Each differential test runs once per kernel level this CPU has, with
// conversions held to it: the decoding kernel follows the forward kernels'
// level.
class DecodeKernels : public test::per_kernel_level {
  protected:
    void SetUp() override {
        per_kernel_level::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(decode_kernel_in_use(), GetParam());
        }
    }
};
INSTANTIATE_PER_KERNEL_LEVEL(DecodeKernels);

TEST_P(DecodeKernels, SameAsDescriptorPath) {
    const encoding_desc from_copy = big5_decode_desc;
    const encoding_desc to_copy = ucs2be_desc;
    std::mt19937 rng(1213);
    for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
        const int flags = test::flags_of(combo, ALL_FLAGS);
        const bool one_shot = combo % 3 == 0;
        const bytes in = random_big5(rng, 3000);
        for (size_t piece : {size_t{1}, size_t{3}, size_t{64}, in.size()}) {
            state fast(&big5_decode_desc, &ucs2be_desc, flags, one_shot);
            state slow(&from_copy, &to_copy, flags, one_shot);
            const size_t calls_before = decode_loop_calls();
            size_t pos = 0;
            size_t window = 0;
            int calls = 0;
            for (; pos < in.size() && calls < 100000; ++calls) {
                window = std::min(in.size(), std::max(window, pos) + piece);
                const bytes part = in.substr(pos, window - pos);
                const size_t room = rng() % 4 == 0 ? rng() % 16 : 4096;
                const test::outcome a = fast.call(&part, room);
                const test::outcome b = slow.call(&part, room);
                ASSERT_EQ(a.result, b.result) << "flags " << flags << " piece " << piece;
                ASSERT_EQ(a.error, b.error) << "flags " << flags << " piece " << piece;
                ASSERT_EQ(a.consumed, b.consumed) << "flags " << flags << " piece " << piece;
                ASSERT_EQ(a.output, b.output) << "flags " << flags << " piece " << piece;
                ASSERT_EQ(fast.st.hex_len, slow.st.hex_len);
                ASSERT_FALSE(a.wrote_past_room) << "flags " << flags << " piece " << piece;
                pos += a.consumed;
                if (a.result != test::FAILED && a.consumed == 0 && !part.empty()) {
                    ++pos; // a one-shot conversion stopped at a NUL
                } else if (a.result == test::FAILED && a.error != E2BIG &&
                           !(a.error == EINVAL && window < in.size())) {
                    ++pos; // step over what stopped it, to exercise what follows
                }
            }
            EXPECT_EQ(decode_loop_calls(), calls_before + calls) << "flags " << flags;
            const test::outcome fa = fast.call(nullptr, 64);
            const test::outcome fb = slow.call(nullptr, 64);
            ASSERT_EQ(fa.output, fb.output);
            ASSERT_EQ(fa.result, fb.result);
        }
    }
}

// Text as the bulk path sees most: runs of ASCII and of two-byte characters
// (with trail bytes of both ranges) of one to `longest` characters, in
// turns, now and then a byte the full step must take. Lead bytes thus fall
// on every place of a block, its last byte included; long runs make whole
// blocks of ASCII and of pairs, and a stopper of two bytes keeps a run of
// pairs in step.
bytes mixed_big5(std::mt19937 &rng, size_t len, bool clean, unsigned longest) {
    const unsigned char pairs[][2] = {{0xA4, 0x40}, {0xA4, 0xA4}, {0xB0, 0x7E}, {0xA1, 0x40},
                                      {0xF9, 0xD5}, {0xC9, 0x4A}, {0xA5, 0xFE}, {0xA1, 0xFE}};
    const bytes stoppers[] = {bytes(1, '\0'), hex_bytes({0xA1, 0x0A}), hex_bytes({0xC8, 0x40}),
                              hex_bytes({0xFF}), hex_bytes({0xA1, 0xFF})};
    bytes in;
    bool ascii = rng() % 2 == 0;
    while (in.size() < len) {
        for (unsigned n = 1 + rng() % longest; n != 0; --n) {
            if (ascii) {
                in += static_cast<char>(' ' + rng() % 95);
            } else {
                const unsigned char *pair = pairs[rng() % std::size(pairs)];
                in += static_cast<char>(pair[0]);
                in += static_cast<char>(pair[1]);
            }
        }
        ascii = !ascii;
        if (!clean && rng() % 16 == 0) {
            in += stoppers[rng() % std::size(stoppers)];
        }
    }
    return in;
}

TEST_P(DecodeKernels, SameAsDescriptorPathOnMixedTextAtEveryRoom) {
    const encoding_desc from_copy = big5_decode_desc;
    const encoding_desc to_copy = ucs2be_desc;
    std::mt19937 rng(4096);
    for (int flags : {0, CONV_ILLEGAL_SUBST, CONV_ILLEGAL_DISCARD | CONV_SKIP_NUL}) {
        for (const auto &[clean, longest] : {std::pair{true, 12u}, std::pair{false, 12u},
                                             std::pair{true, 48u}, std::pair{false, 48u}}) {
            const bytes in = mixed_big5(rng, 700, clean, longest);
            for (size_t room = 0; room <= 2 * in.size() + 2; ++room) {
                state fast(&big5_decode_desc, &ucs2be_desc, flags, room % 5 == 0);
                state slow(&from_copy, &to_copy, flags, room % 5 == 0);
                const test::outcome a = fast.call(&in, room);
                const test::outcome b = slow.call(&in, room);
                ASSERT_EQ(a.result, b.result) << "flags " << flags << " room " << room;
                ASSERT_EQ(a.error, b.error) << "flags " << flags << " room " << room;
                ASSERT_EQ(a.consumed, b.consumed) << "flags " << flags << " room " << room;
                ASSERT_EQ(a.output, b.output) << "flags " << flags << " room " << room;
                ASSERT_FALSE(a.wrote_past_room) << "flags " << flags << " room " << room;
            }
        }
    }
}

// Whole blocks of ASCII or of pairs with one character the full step must
// take at a place of the block's first or second half, after a few ASCII
// bytes that shift the blocks: the kernels' blocks for ASCII and for pairs
// end at it as their blocks of mixed text do.
TEST_P(DecodeKernels, SameAsDescriptorPathAtAStopperInAUniformBlock) {
    const encoding_desc from_copy = big5_decode_desc;
    const encoding_desc to_copy = ucs2be_desc;
    const bytes ascii_stoppers[] = {bytes(1, '\0'), hex_bytes({0x80}), hex_bytes({0xFF})};
    const bytes pair_stoppers[] = {hex_bytes({0xA1, 0x0A}), hex_bytes({0xC8, 0x40}),
                                   hex_bytes({0xA1, 0xFF}), hex_bytes({0x80, 0x40}),
                                   hex_bytes({0xFF, 0xA1})};
    std::vector<bytes> cases;
    for (size_t shift = 0; shift < 3; ++shift) {
        for (size_t at : {0, 1, 15, 16, 31, 32, 47, 63, 70}) {
            for (const bytes &stopper : ascii_stoppers) {
                bytes in = bytes(shift, '-') + bytes(200, 'x');
                in.replace(shift + at, stopper.size(), stopper);
                cases.push_back(in);
            }
            for (const bytes &stopper : pair_stoppers) {
                bytes in = bytes(shift, '-');
                for (int i = 0; i < 100; ++i) {
                    in += i == static_cast<int>(at) ? stopper : hex_bytes({0xA4, 0x40 + i % 60});
                }
                cases.push_back(in);
            }
        }
    }
    for (size_t n = 0; n < cases.size(); ++n) {
        const bytes &in = cases[n];
        for (bool one_shot : {false, true}) {
            state fast(&big5_decode_desc, &ucs2be_desc, 0, one_shot);
            state slow(&from_copy, &to_copy, 0, one_shot);
            const test::outcome a = fast.call(&in, 4 * in.size());
            const test::outcome b = slow.call(&in, 4 * in.size());
            ASSERT_EQ(a.result, b.result) << "case " << n;
            ASSERT_EQ(a.error, b.error) << "case " << n;
            ASSERT_EQ(a.consumed, b.consumed) << "case " << n;
            ASSERT_EQ(a.output, b.output) << "case " << n;
        }
    }
}

// The best decoding level this CPU runs, asked here independently of the
// module's own check.
kernel_level best_decode_level() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt") &&
        __builtin_cpu_supports("bmi2")) {
        return kernel_level::avx512;
    }
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? kernel_level::avx2
                                                                              : kernel_level::sse2;
}

TEST(DecodeFastPath, DecodesWithTheBestKernelTheCpuSupports) {
    test::handle h(0);
    ASSERT_TRUE(h.ok());
    const bytes text = hex_bytes({'a', 0xA4, 0x40}) + bytes(200, 'b');
    EXPECT_EQ(test::iconv_once(h.cd(), text).output.size(), 2 * (text.size() - 1));
    EXPECT_EQ(decode_kernel_in_use(), best_decode_level());
}

TEST(DecodeFastPath, ModuleEntryPointsUseThePairsLoop) {
    const bytes text = hex_bytes({'A', 0xA4, 0x40, 0xA1, 0x0A, 'I', 'L', '-', '-', '4', '1'});
    for (int flags : {0, CONV_ILLEGAL_SUBST, CONV_ILLEGAL_RESTORE_HEX | CONV_ILLEGAL_DISCARD,
                      CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX}) {
        test::handle h(flags);
        ASSERT_TRUE(h.ok());
        const size_t before = decode_loop_calls();
        EXPECT_NE(test::iconv_once(h.cd(), text).output, "");
        EXPECT_EQ(decode_loop_calls(), before + 1) << "flags " << flags;
    }
    bytes in = text;
    size_t in_len = in.size();
    char out[64];
    size_t out_len = sizeof out;
    const size_t before = decode_loop_calls();
    _icv_iconvstr(in.data(), &in_len, out, &out_len, ICONVSTR_ILLEGAL_SUBST);
    EXPECT_EQ(decode_loop_calls(), before + 1) << "one-shot";
}

} // namespace
