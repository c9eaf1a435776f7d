// The UCS-2BE and BIG5 codecs through their descriptors, and the helpers
// they share.
#include "BIG5.h"
#include "UCS-2.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

// Serves as both expectation and result: reader::read() returns one filled from the codec's
// answer, and expect_reads() compares consumed, status and inc. The name is just a label for
// failures and in is the input to feed.
struct read_case {
    const char *name;
    test::bytes in;
    size_t consumed;
    int status;
    uint32_t inc; // ICV_INC_NONE: not stored
};

// A state whose source is `desc`, with its private data set up.
struct reader {
    // Zeroed so that both private data pointers start out null, which init_udata takes as a
    // request for a new block.
    conv_state st{};
    explicit reader(const encoding_desc *desc) {
        st.from_enc = desc;
        st.to_enc = desc;
        // BIG5 has no init_udata, so its two pointers stay null and the free() calls in the
        // destructor do nothing.
        if (desc->init_udata != nullptr) {
            desc->init_udata(&st.from_enc_udata);
            desc->init_udata(&st.to_enc_udata);
        }
    }
    // The reader owns both blocks. Do not copy one: the copy would hold the same pointers and free
    // them a second time.
    ~reader() {
        free(st.from_enc_udata);
        free(st.to_enc_udata);
    }
    read_case read(const test::bytes &in) {
        // Cleared before each read, so that an error left by an earlier case is not taken for this
        // one's.
        st.status = 0;
        // Preset to the marker, which tells "nothing stored" apart from a stored NUL, whose value
        // is 0.
        uint32_t inc = ICV_INC_NONE;
        const size_t n = st.from_enc->read_char(
            &st, reinterpret_cast<const unsigned char *>(in.data()), in.size(), &inc);
        return {"", in, n, st.status, inc};
    }
};

void expect_reads(const encoding_desc *desc, const std::vector<read_case> &cases) {
    // One reader serves the whole list, so private data changed by one case is still in place for
    // the next; read() resets the status alone.
    reader r(desc);
    for (const read_case &c : cases) {
        const read_case got = r.read(c.in);
        EXPECT_EQ(got.consumed, c.consumed) << c.name;
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(got.inc, c.inc) << c.name;
    }
}

TEST(Ucs2Codec, ReadsCodeUnits) {
    using test::hex_bytes;
    // An illegal unit still reports its 2 bytes as consumed, along with EILSEQ, while an odd tail
    // reports 0 and EINVAL. Surrogates are judged one unit at a time: D8 3D DE 00 is refused after
    // its first 2 bytes, not read as a pair.
    expect_reads(
        &ucs2be_desc,
        {
            {"A", hex_bytes({0x00, 0x41}), 2, 0, 0x41},
            {"NUL", hex_bytes({0x00, 0x00}), 2, 0, 0},
            {"BOM gives no character", hex_bytes({0xFE, 0xFF}), 2, 0, ICV_INC_NONE},
            {"swapped BOM is illegal", hex_bytes({0xFF, 0xFE}), 2, EILSEQ, ICV_INC_NONE},
            {"U+FFFF", hex_bytes({0xFF, 0xFF}), 2, EILSEQ, ICV_INC_NONE},
            {"U+FFFD is legal", hex_bytes({0xFF, 0xFD}), 2, 0, 0xFFFD},
            {"high surrogate", hex_bytes({0xD8, 0x3D, 0xDE, 0x00}), 2, EILSEQ, ICV_INC_NONE},
            {"low surrogate", hex_bytes({0xDF, 0xFF}), 2, EILSEQ, ICV_INC_NONE},
            {"odd tail", hex_bytes({0x4E}), 0, EINVAL, ICV_INC_NONE},
            {"ideograph", hex_bytes({0x4E, 0x00, 0x41}), 2, 0, 0x4E00},
        });
}

TEST(Ucs2Codec, WritesWithoutByteOrderMark) {
    reader r(&ucs2be_desc);
    unsigned char out[4] = {};
    EXPECT_EQ(output_ucs2_char(&r.st, 0x4E00, out, 1), 0);
    EXPECT_EQ(r.st.status, E2BIG);
    r.st.status = 0;
    // The room of 4 would hold a mark and the character, so a return of 2 with 4E as the first
    // byte shows that no mark was written.
    ASSERT_EQ(output_ucs2_char(&r.st, 0x4E00, out, 4), 2);
    EXPECT_EQ(out[0], 0x4E);
    EXPECT_EQ(out[1], 0x00);
    // A reset clears the word; the next write settles it again without a mark.
    ASSERT_EQ(init_unicode_udata(&r.st.to_enc_udata), 1);
    EXPECT_EQ(output_ucs2_char(&r.st, 0x41, out, 4), 2);
    EXPECT_EQ(out[1], 0x41);
}

TEST(Ucs2Codec, InitReusesItsBlock) {
    void *udata = nullptr;
    ASSERT_EQ(init_unicode_udata(&udata), 1);
    void *first = udata;
    auto *word = static_cast<byte_order_word *>(udata);
    // Both flags are set by hand to give the second init something to clear. The unchanged pointer
    // then shows that it reused the block, so the single free() at the end is enough.
    word->endian_set = 1;
    word->bom_done = 1;
    ASSERT_EQ(init_unicode_udata(&udata), 1);
    EXPECT_EQ(udata, first);
    EXPECT_EQ(word->endian_set, 0u);
    EXPECT_EQ(word->bom_done, 0u);
    free(udata);
}

TEST(Ucs2Codec, UcsConversions) {
    struct {
        uint32_t ucs4;
        int result;
    } cases[] = {{0x41, 4}, {0xFEFF, 4}, {0xFFFD, 4}, {0x10000, 0}, {0xFFFE, 0}, {0xD800, 0}};
    for (auto c : cases) {
        // A value no case converts to: finding it afterwards proves that a refused conversion left
        // the output alone.
        uint32_t inc = 0xDEAD;
        EXPECT_EQ(ucs4_to_ucs2_inc(&inc, &c.ucs4, 4), c.result) << std::hex << c.ucs4;
        EXPECT_EQ(inc, c.result ? c.ucs4 : 0xDEADu);
    }
    uint32_t ucs4[2];
    uint32_t len = 0;
    EXPECT_EQ(ucs2_inc_to_ucs4(ucs4, &len, 0x4E00), 4);
    EXPECT_EQ(ucs4[0], 0x4E00u);
    EXPECT_EQ(ucs2_inc_to_ucs4(ucs4, &len, ICV_INC_NONE), -1);
}

TEST(SharedHelpers, HexDigits) {
    // '/', ':', 'G' and 'g' lie just outside the digit and letter ranges. 0x130 has the low byte
    // 0x30, which is '0', so a helper that cut its argument to one byte would wrongly accept it.
    const struct {
        uint32_t inc;
        int value;
    } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'F', 15},    {'A', 10},
                 {'G', -1}, {'g', -1}, {'/', -1}, {':', -1}, {0xFF10, -1}, {0x130, -1}};
    for (const encoding_desc *desc : {&ucs2be_desc, &big5_desc}) {
        for (auto c : cases) {
            EXPECT_EQ(desc->hex_to_int(c.inc), c.value) << std::hex << c.inc;
        }
    }
}

TEST(SharedHelpers, BytePacking) {
    // Bytes go out highest first without leading zero bytes, but at least one is written: 0xA440
    // gives A4 40, and 0 gives a single 00.
    const struct {
        uint32_t inc;
        std::vector<unsigned char> mb;
    } cases[] = {{0, {0x00}},
                 {0x41, {0x41}},
                 {0xA440, {0xA4, 0x40}},
                 {0x123456, {0x12, 0x34, 0x56}},
                 {0xFFFF0001, {0xFF, 0xFF, 0x00, 0x01}}};
    for (const auto &c : cases) {
        unsigned char mb[4];
        ASSERT_EQ(inc_to_mb(c.inc, mb), c.mb.size());
        EXPECT_EQ(std::vector<unsigned char>(mb, mb + c.mb.size()), c.mb);
        EXPECT_EQ(mb_to_inc(c.mb.data(), c.mb.size()), c.inc);
    }
}

TEST(Big5Codec, ReadsCharacters) {
    using test::hex_bytes;
    // A bad trail byte is consumed with its lead here, even an ASCII one: A4 0A reports 2 bytes.
    // The trail cases sit on the range edges: 7E is taken, 7F refused, A1 taken.
    expect_reads(&big5_desc,
                 {
                     {"ASCII", hex_bytes({0x41, 0xA4}), 1, 0, 0x41},
                     {"NUL", hex_bytes({0x00}), 1, 0, 0},
                     {"two bytes", hex_bytes({0xA4, 0x40}), 2, 0, 0xA440},
                     {"last trail 0x7E", hex_bytes({0xA1, 0x7E}), 2, 0, 0xA17E},
                     {"first upper trail", hex_bytes({0xA1, 0xA1}), 2, 0, 0xA1A1},
                     {"illegal trail LF", hex_bytes({0xA4, 0x0A}), 2, EILSEQ, ICV_INC_NONE},
                     {"illegal trail 0x7F", hex_bytes({0xA1, 0x7F}), 2, EILSEQ, ICV_INC_NONE},
                     {"lead at the end", hex_bytes({0xA4}), 0, EINVAL, ICV_INC_NONE},
                     {"0x80", hex_bytes({0x80, 0x41}), 1, EILSEQ, ICV_INC_NONE},
                     {"0xA0", hex_bytes({0xA0}), 1, EILSEQ, ICV_INC_NONE},
                     {"0xFF", hex_bytes({0xFF}), 1, EILSEQ, ICV_INC_NONE},
                 });
}

TEST(Big5Codec, ConvertsUcs4) {
    const struct {
        uint32_t ucs4;
        int result;
        uint32_t inc;
    } cases[] = {{0x41, 4, 0x41},     {0x00, 4, 0x00},     {0x4E00, 4, 0xA440}, {0x3000, 4, 0xA140},
                 {0x00A2, 4, 0xA246}, {0xFF64, 4, 0xA14E}, {0xFA0C, 4, 0xC94A}, {0x5140, 4, 0xA461},
                 {0x80, 0, 0},        {0xA1, 0, 0},        {0x20AC, 0, 0},      {0x10000, 0, 0}};
    for (auto c : cases) {
        // Refused values leave this 0, which is also what U+0000 converts to; the result, 4 or 0,
        // tells the two apart.
        uint32_t inc = 0;
        EXPECT_EQ(big5_desc.ucs4_to_inc(&inc, &c.ucs4, 4), c.result) << std::hex << c.ucs4;
        EXPECT_EQ(inc, c.inc) << std::hex << c.ucs4;
    }
}

TEST(Big5Codec, ReverseConversionHasOnlyAscii) {
    uint32_t ucs4 = 0;
    uint32_t len = 0;
    EXPECT_EQ(big5_desc.inc_to_ucs4(&ucs4, &len, 0x41), 4);
    EXPECT_EQ(ucs4, 0x41u);
    EXPECT_EQ(len, 4u);
    // The reverse table is a placeholder: no two-byte code has a row.
    EXPECT_EQ(big5_desc.inc_to_ucs4(&ucs4, &len, 0xA440), 0);
}

TEST(Big5Codec, WritesAllOrNothing) {
    conv_state st{};
    // The EE fill shows that a refused write touches nothing: with room for 1 byte of A4 40, the
    // lead byte must not appear alone.
    unsigned char out[2] = {0xEE, 0xEE};
    EXPECT_EQ(big5_desc.output_char(&st, 0xA440, out, 1), 0);
    EXPECT_EQ(st.status, E2BIG);
    EXPECT_EQ(out[0], 0xEE);
    st.status = 0;
    EXPECT_EQ(big5_desc.output_char(&st, 0xA440, out, 2), 2);
    EXPECT_EQ(out[0], 0xA4);
    EXPECT_EQ(out[1], 0x40);
    // Code 0 is a real character and takes one byte, so a return of 0 can mean failure.
    EXPECT_EQ(big5_desc.output_char(&st, 0, out, 1), 1);
    EXPECT_EQ(out[0], 0x00);
}

TEST(Big5Table, BinsearchBounds) {
    // U+00A2 and U+FF64 are the first and last keys, and the values just outside them must miss. A
    // hit on the first row returns 0, so callers have to test for a negative result.
    EXPECT_EQ(binsearch(0x00A2, unicode_big5_tab, UNICODE_BIG5_TAB_ROWS), 0);
    EXPECT_EQ(binsearch(0xFF64, unicode_big5_tab, UNICODE_BIG5_TAB_ROWS),
              UNICODE_BIG5_TAB_ROWS - 1);
    EXPECT_EQ(binsearch(0x00A1, unicode_big5_tab, UNICODE_BIG5_TAB_ROWS), -1);
    EXPECT_EQ(binsearch(0xFF65, unicode_big5_tab, UNICODE_BIG5_TAB_ROWS), -1);
    EXPECT_EQ(binsearch(0xFFFFFFFF, unicode_big5_tab, UNICODE_BIG5_TAB_ROWS), -1);
    // No rows: the table is never read.
    EXPECT_EQ(binsearch(0x00A2, nullptr, 0), -1);
}

TEST(Big5Table, IndexAgreesWithBinsearch) {
    // Runs past the 16-bit range to the end of Unicode, so the index must also answer 0 for values
    // too large for UCS-2. ASCII gives 0 as well, since the table begins at U+00A2.
    for (uint32_t v = 0; v <= 0x10FFFF; ++v) {
        const int row = binsearch(v, unicode_big5_tab, UNICODE_BIG5_TAB_ROWS);
        const uint32_t want = row < 0 ? 0 : unicode_big5_tab[row].value;
        ASSERT_EQ(big5_index_lookup(v), want) << std::hex << v;
    }
    EXPECT_EQ(big5_index_lookup(0xFFFFFFFF), 0);
}

TEST(Descriptors, MembersAsDocumented) {
    for (const encoding_desc *d : {&ucs2be_desc, &big5_desc}) {
        // Lengths count bytes, not elements: 4 is one uint32_t, and 16 is the four of "NI--" or
        // "IL--". They are asserted before the arrays are read, so a short array stops the test
        // first.
        ASSERT_EQ(d->non_id_chars_len, 4u);
        EXPECT_EQ(d->non_id_chars[0], 0x3Fu);
        ASSERT_EQ(d->non_id_prefix_len, 16u);
        ASSERT_EQ(d->illegal_prefix_len, 16u);
        EXPECT_EQ(std::vector<uint32_t>(d->non_id_prefix, d->non_id_prefix + 4),
                  (std::vector<uint32_t>{'N', 'I', '-', '-'}));
        EXPECT_EQ(std::vector<uint32_t>(d->illegal_prefix, d->illegal_prefix + 4),
                  (std::vector<uint32_t>{'I', 'L', '-', '-'}));
        EXPECT_EQ(d->save_udata, nullptr);
        EXPECT_EQ(d->restore_udata, nullptr);
        EXPECT_EQ(d->reset_shift, nullptr);
    }
    // The codecs differ in their optional members: UCS-2BE keeps private data and BIG5 does not,
    // so code that works with either has to check init_udata for null, as reader does.
    EXPECT_NE(ucs2be_desc.init_udata, nullptr);
    EXPECT_EQ(ucs2be_desc.read_wchar, nullptr);
    EXPECT_EQ(ucs2be_desc.output_wchar, nullptr);
    EXPECT_EQ(big5_desc.init_udata, nullptr);
    EXPECT_NE(big5_desc.read_wchar, nullptr);
    EXPECT_NE(big5_desc.output_wchar, nullptr);
}

} // namespace
