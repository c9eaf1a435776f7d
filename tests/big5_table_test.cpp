// The compiled BIG5 tables (encodings/big5_table.cpp) against their counts, bounds and
// invariants: rows per region, keys unique and ascending, values legal two-byte codes,
// the rows and gaps the table must have. tools/gen_big5_table.py makes the same checks
// before it writes the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "BIG5_exports.h"

namespace {

// Zero can stand for "absent" in both directions: the first test holds keys at 0x80 or above and
// values at 0xA140 or above, so no real row yields it.
constexpr uint32_t kNoRow = 0;

// Splits the code into lead and trail byte. The trail range has a hole, so 0xA17F fails although
// 0xA17E and 0xA1A1 pass. A value above 0xFFFF leaves a lead over 0xF9 and fails too.
bool legal_code(uint32_t code) {
    uint32_t lead = code >> 8, trail = code & 0xFF;
    return lead >= 0xA1 && lead <= 0xF9 &&
           ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
}

// Every legal two-byte code from first to last, both included.
std::vector<uint32_t> legal_codes(uint32_t first, uint32_t last) {
    std::vector<uint32_t> codes;
    // A lead byte with its full trail range gives 63 + 94 = 157 codes. For 0xA140 to 0xA3BF that
    // is 157 + 157 + 94 = 408.
    for (uint32_t c = first; c <= last; ++c)
        if (legal_code(c))
            codes.push_back(c);
    return codes;
}

// The search binsearch makes: the index of the row whose key matches, or -1.
// Local to the test, which does not link the engine.
int search(uint32_t key, const map_row *tab, int rows) {
    // With rows at 0, hi starts at -1 and the loop is skipped, so tab is never read. The keys must
    // be ascending for the halving to work.
    int lo = 0, hi = rows - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (key < tab[mid].key)
            hi = mid - 1;
        else if (key > tab[mid].key)
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

uint32_t forward(uint32_t u) {
    // Relies on the key order that the first test checks; in an unsorted table a present key could
    // be reported as kNoRow.
    int i = search(u, unicode_big5_tab, UNICODE_BIG5_TAB_ROWS);
    return i < 0 ? kNoRow : unicode_big5_tab[i].value;
}

// BIG5 code -> Unicode, built from the forward table.
uint32_t backward(uint32_t code) {
    // The rows are sorted by key, not by code, so this has to scan. Values are unique, so the
    // first match is the only one.
    for (const map_row &r : unicode_big5_tab)
        if (r.value == code)
            return r.key;
    return kNoRow;
}

// Both bounds are inclusive, and rows counts the mapped codes, not the legal ones. With ideographs
// set, the region may have no gaps and its keys are range-checked as well.
struct Region {
    uint32_t first, last;
    int rows;
    bool ideographs;
};
// The row counts add up to the whole table: 401 + 5401 + 249 + 7652 + 7 = 13710.
constexpr Region kRegions[] = {
    {0xA140, 0xA3BF, 401, false}, {0xA440, 0xC67E, 5401, true}, {0xC6A1, 0xC8FE, 249, false},
    {0xC940, 0xF9D5, 7652, true}, {0xF9D6, 0xF9DC, 7, false},
};

} // namespace

TEST(Big5Table, LayoutSortedBoundsOneToOne) {
    static_assert(sizeof(map_row) == 8);
    // Ties the array's real length to the row constant below, which bounds the searches: too large
    // a constant would read past the end, too small a one would hide the last rows.
    static_assert(sizeof(unicode_big5_tab) == 13710 * 8);
    static_assert(UNICODE_BIG5_TAB_ROWS == 13710);

    EXPECT_EQ(unicode_big5_tab[0].key, 0x00A2u);
    EXPECT_EQ(unicode_big5_tab[0].value, 0xA246u);
    EXPECT_EQ(unicode_big5_tab[UNICODE_BIG5_TAB_ROWS - 1].key, 0xFF64u);
    EXPECT_EQ(unicode_big5_tab[UNICODE_BIG5_TAB_ROWS - 1].value, 0xA14Eu);

    std::set<uint32_t> values;
    for (int i = 0; i < UNICODE_BIG5_TAB_ROWS; ++i) {
        const map_row &r = unicode_big5_tab[i];
        SCOPED_TRACE(testing::Message()
                     << "row " << i << std::hex << " U+" << r.key << "=0x" << r.value);
        if (i > 0) {
            // Strictly less, so a repeated key fails as well as a misplaced one. ASSERT ends the
            // test at the first bad row, while the checks below go on to report further rows.
            ASSERT_LT(unicode_big5_tab[i - 1].key, r.key) << "keys not strictly ascending";
        }
        EXPECT_GE(r.key, 0x80u);
        EXPECT_LE(r.key, 0xFFFFu);
        EXPECT_TRUE(legal_code(r.value));
        EXPECT_GE(r.value, 0xA140u);
        EXPECT_LE(r.value, 0xF9DCu);
        // These codes have legal lead and trail bytes, so legal_code accepts them; the gap after
        // the first symbol region needs its own check.
        EXPECT_FALSE(r.value >= 0xA3C0 && r.value <= 0xA3FE);
        EXPECT_FALSE(r.value >= 0xF9DD && r.value <= 0xF9FE);
        EXPECT_LT(r.value >> 8, 0xFAu);
        // insert reports false in second when the value is already in the set. Together with the
        // unique keys this makes the mapping one-to-one.
        EXPECT_TRUE(values.insert(r.value).second) << "value occurs twice";
    }
    EXPECT_EQ(values.size(), 13710u);
}

TEST(Big5Table, RegionsCountsAndGaps) {
    std::set<uint32_t> codes;
    // Indexed directly by the two-byte code; an entry still at kNoRow has no row.
    std::vector<uint32_t> key_of(0x10000, kNoRow);
    for (const map_row &r : unicode_big5_tab) {
        codes.insert(r.value);
        key_of[r.value] = r.key;
    }
    // Legal codes of the first region that must stay unmapped: 408 legal codes less these 7 give
    // its 401 rows.
    const std::set<uint32_t> unmapped_symbols = {0xA15A, 0xA1C3, 0xA1C5, 0xA1FE,
                                                 0xA240, 0xA2CC, 0xA2CE};
    size_t in_regions = 0;
    for (const Region &reg : kRegions) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "region 0x" << reg.first << "-0x" << reg.last);
        int rows = 0;
        for (uint32_t c : legal_codes(reg.first, reg.last)) {
            bool has = codes.count(c) != 0;
            rows += has;
            // The tail 0xC7FD to 0xC8FE holds 2 + 157 = 159 legal codes, which leaves 408 - 159 =
            // 249 rows in the third region. Comparing has with want catches a surplus row as well
            // as a missing one.
            bool want =
                reg.ideographs || !(unmapped_symbols.count(c) || (c >= 0xC7FD && c <= 0xC8FE));
            EXPECT_EQ(has, want) << std::hex << "code 0x" << c;
            if (!has || !reg.ideographs)
                continue;
            uint32_t u = key_of[c];
            // Two codes map to compatibility ideographs, which lie outside the range tested below
            // and so are matched exactly.
            if (c == 0xC94A) {
                EXPECT_EQ(u, 0xFA0Cu);
            } else if (c == 0xDDFC) {
                EXPECT_EQ(u, 0xFA0Du);
            } else {
                // The upper limit depends on the region: 0x9F9C for the one starting at 0xA440,
                // 0x9FFF for the other.
                EXPECT_TRUE(u >= 0x4E00 && u <= (reg.first == 0xA440 ? 0x9F9Cu : 0x9FFFu))
                    << std::hex << "0x" << c << "=U+" << u;
            }
        }
        EXPECT_EQ(rows, reg.rows);
        in_regions += rows;
    }
    // The regions don't overlap, so the sum equals the number of distinct codes only if no row
    // lies outside them.
    EXPECT_EQ(in_regions, codes.size()) << "rows outside the five regions";
    EXPECT_EQ(legal_codes(0xA140, 0xA3BF).size(), 408u);
    EXPECT_EQ(legal_codes(0xC6A1, 0xC8FE).size(), 408u);
}

TEST(Big5Table, NotedRowsAndGaps) {
    // Unicode -> BIG5 code, kNoRow where the Unicode value has no row.
    struct Noted {
        uint32_t u, code;
    };
    // Many entries are lookalikes of which one has the row and the other must not, such as 0x2014
    // with 0xA158 beside 0x2015 with none. 0x10000 probes just past the highest key allowed.
    const Noted noted[] = {
        {0x00A2, 0xA246}, {0x00A3, 0xA247},  {0x00A5, 0xA244}, {0xFFE0, kNoRow}, {0xFFE1, kNoRow},
        {0xFFE2, kNoRow}, {0xFFE3, kNoRow},  {0xFFE4, kNoRow}, {0xFFE5, kNoRow}, {0x2014, 0xA158},
        {0x2013, 0xA156}, {0x2015, kNoRow},  {0x2225, 0xA1FC}, {0x2016, kNoRow}, {0x2022, 0xA145},
        {0x2027, kNoRow}, {0x203E, 0xA1C2},  {0x00AF, kNoRow}, {0xFF0F, 0xA241}, {0xFF3C, 0xA242},
        {0x2215, kNoRow}, {0x223C, 0xA1E3},  {0xFF5E, kNoRow}, {0x2295, kNoRow}, {0x2299, kNoRow},
        {0xFF64, 0xA14E}, {0xFE51, kNoRow},  {0x5341, 0xA451}, {0x5345, 0xA4CA}, {0x5344, 0xA2CD},
        {0x5140, 0xA461}, {0xFA0C, 0xC94A},  {0x55C0, 0xDCD1}, {0xFA0D, 0xDDFC}, {0x20AC, kNoRow},
        {0x30FB, kNoRow}, {0x02CD, kNoRow},  {0x2574, kNoRow}, {0x00A1, kNoRow}, {0xFF65, kNoRow},
        {0x3000, 0xA140}, {0x4E00, 0xA440},  {0x7881, 0xF9D6}, {0x5AFA, 0xF9DC}, {0x0041, kNoRow},
        {0x007F, kNoRow}, {0x10000, kNoRow},
    };
    for (const Noted &n : noted)
        EXPECT_EQ(forward(n.u), n.code) << std::hex << "U+" << n.u;
    // Cyrillic capitals must have no row.
    for (uint32_t u :
         {0x0410, 0x0411, 0x0412, 0x0413, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422})
        EXPECT_EQ(forward(u), kNoRow) << std::hex << "U+" << u;

    // Begin and end rows of the ideograph regions: BIG5 code -> Unicode.
    const Noted edges[] = {
        {0x4E00, 0xA440}, {0x4E59, 0xA441}, {0x4E01, 0xA442}, {0x4E03, 0xA443},
        {0x4E43, 0xA444}, {0x9A6A, 0xC67A}, {0x9B31, 0xC67B}, {0x9E1B, 0xC67C},
        {0x9E1E, 0xC67D}, {0x7C72, 0xC67E}, {0x4E42, 0xC940}, {0x4E5C, 0xC941},
        {0x51F5, 0xC942}, {0x9F7E, 0xF9D3}, {0x9F49, 0xF9D4}, {0x9F98, 0xF9D5},
    };
    // Looked up by code because code order is not Unicode order: 0xA441 is U+4E59 but 0xA442 is
    // U+4E01. A shift by one at a region's edge would show here.
    for (const Noted &e : edges)
        EXPECT_EQ(backward(e.code), e.u) << std::hex << "0x" << e.code;
}

TEST(Big5Table, PlaceholderReverseTable) {
    static_assert(BIG5_UNICODE_TAB_ROWS == 1);
    EXPECT_EQ(big5_unicode_tab[0].key, 0u);
    EXPECT_EQ(big5_unicode_tab[0].value, 0u);
    // The single row has key 0, so the search moves lo to 1, past hi at 0, and returns -1.
    EXPECT_EQ(search(0xA440, big5_unicode_tab, BIG5_UNICODE_TAB_ROWS), -1);
    EXPECT_EQ(search(0xA440, big5_unicode_tab, 0), -1);
}
