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

TEST(DecodeTable, IndexAnswersForEveryLeadAndTrailByte) {
    const std::map<uint32_t, uint32_t> want = expected_decoding();
    for (unsigned lead = BIG5_LEAD_FIRST; lead <= BIG5_LEAD_LAST; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const auto it = want.find(lead << 8 | trail);
            const uint32_t value = it == want.end() ? 0 : it->second;
            ASSERT_EQ(big5_decode_lookup(lead, trail), value) << std::hex << lead << trail;
        }
    }
}

} // namespace
