// Any bytes come back byte for byte through BIG5: UTF-8 -> BIG5 with both
// hex replacement flags, then BIG5 -> UTF-8 with both restore flags, in one
// call and in random pieces with random room, retried after E2BIG as
// iconv(1) feeds a converter. Left out are inputs with U+FEFF (consumed
// without output) or with text that looks like an escape, and inputs that
// end inside a sequence, which a stream reports as incomplete.
#include "kernel_levels.h"
#include "utf8_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

const generic_pair_list utf8_test_pairs = {test::utf8_loops, std::size(test::utf8_loops)};

namespace {

using test::bytes;
using test::direction;
using test::utf8;

constexpr int REPLACE = CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX;
constexpr int RESTORE = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

// Valid UTF-8 (characters of the table, characters BIG5 lacks, characters
// beyond the BMP, ASCII) mixed with ill-formed bytes and random bytes.
bytes random_bytes(std::mt19937 &rng, size_t len) {
    const bytes ill_formed[] = {"\xC0\xAF",         "\xED\xA0\x80", "\xE4\xB8", "\xF0\x9F\x98",
                                "\xF4\x90\x80\x80", "\x80",         "\xFF",     "\xC1",
                                "\xE0\x80"};
    bytes in;
    while (in.size() < len) {
        switch (rng() % 7) {
        case 0:
        case 1:
            in += utf8(unicode_big5_tab[rng() % UNICODE_BIG5_TAB_ROWS].key);
            break;
        case 2:
            in += utf8(0x80 + rng() % 0x780); // mostly Latin and others BIG5 lacks
            break;
        case 3:
            in += utf8(0x10000 + rng() % 0x100000);
            break;
        case 4:
            in += ill_formed[rng() % std::size(ill_formed)];
            break;
        case 5:
            in += static_cast<char>(rng() % 256);
            break;
        default:
            in += static_cast<char>(rng() % 128);
            break;
        }
    }
    return in + "z";
}

// Whether the input holds U+FEFF or "IL--" or "NI--" and two hex digits.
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
    test::state st(d, false, flags);
    const test::outcome o = st.call(in, in.size() * 24 + 64);
    EXPECT_NE(o.result, test::FAILED) << strerror(o.error);
    EXPECT_EQ(o.consumed, in.size());
    return o.output + st.flush().output;
}

bytes in_pieces(direction d, int flags, const bytes &in, std::mt19937 &rng) {
    test::state st(d, false, flags);
    const test::stream_outcome s = test::convert_in_pieces(st.cd(), in, rng, 40, 60, 1);
    EXPECT_EQ(s.error, 0) << strerror(s.error);
    EXPECT_EQ(s.consumed, in.size());
    return s.output;
}

class Utf8RoundTrip : public test::per_kernel_level {};
INSTANTIATE_PER_KERNEL_LEVEL(Utf8RoundTrip);

TEST_P(Utf8RoundTrip, AnyBytesComeBackByteForByte) {
    std::mt19937 rng(2026);
    int tried = 0;
    for (int round = 0; round < 300; ++round) {
        const bytes in = random_bytes(rng, 1 + rng() % 600);
        if (excluded(in)) {
            continue;
        }
        ++tried;
        const bytes big5 = in_one_call(direction::utf8_to_big5, REPLACE, in);
        ASSERT_EQ(in_one_call(direction::big5_to_utf8, RESTORE, big5), in) << "round " << round;
        const bytes big5_pieces = in_pieces(direction::utf8_to_big5, REPLACE, in, rng);
        ASSERT_EQ(big5_pieces, big5) << "round " << round;
        ASSERT_EQ(in_pieces(direction::big5_to_utf8, RESTORE, big5_pieces, rng), in)
            << "round " << round;
    }
    EXPECT_GT(tried, 200);
}

} // namespace
