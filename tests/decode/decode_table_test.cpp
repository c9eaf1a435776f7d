// The compiled decode table (encodings/big5_decode_table.cpp) and its
// constant-time index against the forward table: every code of
// unicode_big5_tab decodes to the one value that encodes to it, seven more
// codes decode although nothing encodes to them, and nothing else decodes.
#include "big5_decode_index.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Codes that decode although no Unicode value encodes to them.
const std::map<uint32_t, uint32_t> DECODE_ONLY = {
    {0xA15A, 0x2574}, {0xA1C3, 0xFFE3}, {0xA1C5, 0x02CD}, {0xA1FE, 0xFF0F},
    {0xA240, 0xFF3C}, {0xA2CC, 0x5341}, {0xA2CE, 0x5345},
};

std::map<uint32_t, uint32_t> expected_decoding() {
    std::map<uint32_t, uint32_t> want = DECODE_ONLY;
    for (const map_row &row : unicode_big5_tab) {
        EXPECT_TRUE(want.emplace(row.value, row.key).second) << std::hex << row.value;
    }
    return want;
}

TEST(DecodeTable, IsTheForwardTableReversedAndTheDecodeOnlyRows) {
    const std::map<uint32_t, uint32_t> want = expected_decoding();
    ASSERT_EQ(want.size(), size_t{BIG5_DECODE_TAB_ROWS});
    size_t i = 0;
    for (const auto &[code, unicode] : want) {
        ASSERT_EQ(big5_decode_tab[i].key, code) << "row " << i;
        EXPECT_EQ(big5_decode_tab[i].value, unicode) << std::hex << code;
        ++i;
    }
}

// By the two bytes a character begins with: a lead byte's pair, an ASCII
// byte alone (whatever follows it), nothing for NUL and the other bytes.
TEST(DecodeTable, IndexAnswersForEveryTwoBytes) {
    const std::map<uint32_t, uint32_t> want = expected_decoding();
    for (uint32_t b0 = 0; b0 < 256; ++b0) {
        for (uint32_t b1 = 0; b1 < 256; ++b1) {
            uint32_t value = 0;
            if (b0 >= 0x01 && b0 < 0x80) {
                value = b0;
            } else if (const auto it = want.find(b0 << 8 | b1); it != want.end()) {
                value = it->second;
            }
            ASSERT_EQ(big5_decode_lookup(b0, b1), value) << std::hex << b0 << " " << b1;
        }
    }
}

} // namespace
