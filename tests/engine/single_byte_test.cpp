// A single-byte codec made from its table (icv/single_byte.h): the bytes it
// reads, the characters it writes, and a pair on it converting through its
// compiled loop as through the descriptor path.
#include "UCS-2.h"
#include "icv/kit.h"
#include "icv/single_byte.h"
#include "pair_state.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using test::bytes;

// Bytes 0x80-0xFF: 0x80 a hole, 0x81 U+0391, 0x82 U+20AC, 0x83 U+0391 again
// (the first byte wins when writing), 0x84 'A' (ASCII is written as itself),
// the rest U+0400 on.
constexpr std::array<char32_t, 128> test_table = [] {
    std::array<char32_t, 128> t{0, 0x0391, 0x20AC, 0x0391, 'A'};
    for (size_t i = 5; i < t.size(); ++i) {
        t[i] = static_cast<char32_t>(0x0400 + i);
    }
    return t;
}();
using codec = icv::single_byte<test_table>;
using to_codec = icv::pair<ucs2be_reader, codec::writer>;
using from_codec = icv::pair<codec::reader, ucs2be_writer>;

TEST(SingleByte, ReadsWhatTheTableGives) {
    const struct {
        unsigned char byte;
        uint32_t value; // 0: illegal
    } cases[] = {{'a', 'a'},  {0x7F, 0x7F},         {0x80, 0}, {0x81, 0x0391}, {0x82, 0x20AC},
                 {0x84, 'A'}, {0xFF, 0x0400 + 0x7F}};
    for (const auto &c : cases) {
        uint32_t ucs4 = 0;
        uint32_t len = 0;
        EXPECT_EQ(codec::inc_to_ucs4(&ucs4, &len, c.byte) != 0, c.value != 0) << int(c.byte);
        if (c.value != 0) {
            EXPECT_EQ(ucs4, c.value) << int(c.byte);
        }
    }
}

TEST(SingleByte, WritesTheFirstByteOfAValue) {
    const struct {
        uint32_t value;
        int byte; // -1: lacking
    } cases[] = {{'A', 'A'},     {0, 0},       {0x0391, 0x81}, {0x20AC, 0x82},
                 {0x047F, 0xFF}, {0x00E9, -1}, {0x1F600, -1}};
    for (const auto &c : cases) {
        uint32_t inc = 0;
        const int ret = codec::ucs4_to_inc(&inc, &c.value, ICV_VALUE_BYTES);
        EXPECT_EQ(ret != 0, c.byte >= 0) << c.value;
        if (c.byte >= 0) {
            EXPECT_EQ(inc, static_cast<uint32_t>(c.byte)) << c.value;
        }
    }
}

template <class Pair>
size_t convert(conv_state *st, char **in, size_t *inleft, char **out, size_t *outleft) {
    return generic_module_iconv(Pair::loop, st, in, inleft, out, outleft);
}

// Both directions, every illegal and lacking policy, against the descriptor
// path (copies of the descriptors).
TEST(SingleByte, PairsConvertAsTheDescriptorPath) {
    std::mt19937 rng(7);
    bytes raw;
    for (int i = 0; i < 2000; ++i) {
        raw += static_cast<char>(rng() % 256);
    }
    bytes units;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t u = rng() % 3 == 0 ? 0x0380 + rng() % 0x100 : rng() % 0x100;
        units += static_cast<char>(u >> 8);
        units += static_cast<char>(u);
    }
    const encoding_desc codec_copy = codec::desc;
    const encoding_desc ucs2_copy = ucs2be_desc;
    for (int flags : {0, CONV_ILLEGAL_DISCARD, CONV_ILLEGAL_SUBST | CONV_NON_ID_DISCARD,
                      CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX}) {
        test::pair_state a(&codec::desc, &ucs2be_desc, flags, false, convert<from_codec>);
        test::pair_state b(&codec_copy, &ucs2_copy, flags, false, convert<from_codec>);
        test::expect_same_outcome(a.call(&raw, 8192), b.call(&raw, 8192), "decode",
                                  test::past_output::any);
        test::pair_state c(&ucs2be_desc, &codec::desc, flags, false, convert<to_codec>);
        test::pair_state d(&ucs2_copy, &codec_copy, flags, false, convert<to_codec>);
        test::expect_same_outcome(c.call(&units, 8192), d.call(&units, 8192), "encode",
                                  test::past_output::any);
    }
}

} // namespace
