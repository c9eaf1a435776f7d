// Simplified Chinese written to BIG5 with transliteration: the module, loaded
// with dlopen and pointed at the plug-in of the build tree, writes a simplified
// ideograph BIG5 lacks as its traditional form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <iconv.h>
#include <string>

#include "BIG5_exports.h"
#include "translit_table.h"

#ifndef MODULE_WITH_PLUGIN
#error "MODULE_WITH_PLUGIN must name a module built with the plug-in's path"
#endif

namespace {

template <class Fn> Fn symbol(void *lib, const char *name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

// The BIG5 code of a character the table holds, as its two bytes.
std::string big5_of(char16_t u) {
    for (const map_row &r : unicode_big5_tab)
        if (r.key == u)
            return {static_cast<char>(r.value >> 8), static_cast<char>(r.value & 0xFF)};
    ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(u) << " has no BIG5 code";
    return {};
}

bool in_big5(uint32_t u) {
    const auto *end = unicode_big5_tab + UNICODE_BIG5_TAB_ROWS;
    const auto *r = std::lower_bound(
        unicode_big5_tab, end, u, [](const map_row &row, uint32_t key) { return row.key < key; });
    return r != end && r->key == u;
}

std::string big5_of(const std::u16string &text) {
    std::string out;
    for (char16_t u : text)
        out += big5_of(u);
    return out;
}

std::string ucs2be(const std::u16string &text) {
    std::string out;
    for (char16_t u : text)
        out += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    return out;
}

class TranslitSimplified : public testing::Test {
  protected:
    void SetUp() override {
        lib_ = dlopen(MODULE_WITH_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        open_ = symbol<decltype(open_)>(lib_, "_icv_open_attr");
        iconv_ = symbol<decltype(iconv_)>(lib_, "_icv_iconv");
        close_ = symbol<decltype(close_)>(lib_, "_icv_close");
        ASSERT_TRUE(open_ && iconv_ && close_);
    }
    void TearDown() override {
        if (lib_ != nullptr)
            dlclose(lib_);
    }

    // UCS-2BE text through a handle with CONV_NON_ID_TRANSLIT: the BIG5 bytes
    // and the call's result (the number of non-identical characters).
    std::pair<std::string, size_t> translit(const std::u16string &text) {
        void *cd = open_(CONV_NON_ID_TRANSLIT, nullptr);
        EXPECT_NE(cd, ICV_MODULE_OPEN_FAILED);
        std::string in = ucs2be(text);
        char out[256];
        char *inp = in.data(), *outp = out;
        size_t inleft = in.size(), outleft = sizeof out;
        const size_t result = iconv_(cd, &inp, &inleft, &outp, &outleft);
        EXPECT_EQ(inleft, 0u);
        close_(cd);
        return {std::string(out, outp), result};
    }

    void *lib_ = nullptr;
    decltype(&_icv_open_attr) open_ = nullptr;
    decltype(&_icv_iconv) iconv_ = nullptr;
    decltype(&_icv_close) close_ = nullptr;
};

TEST_F(TranslitSimplified, TextComesOutTraditional) {
    struct Case {
        std::u16string simplified, traditional;
        size_t replaced;
    };
    const Case cases[] = {
        {u"江泽民", u"江澤民", 1}, // 泽 -> 澤
        {u"发展", u"發展", 1},     // 发 -> 發, the more common of 發 and 髮
        // Characters BIG5 has stay as they are, simplified or not: 后 (not 後), 体 (not 體).
        {u"后来", u"后來", 1},
        {u"简体字", u"簡体字", 1},
    };
    for (const Case &c : cases) {
        const auto [bytes, result] = translit(c.simplified);
        EXPECT_EQ(bytes, big5_of(c.traditional));
        EXPECT_EQ(result, c.replaced);
    }
}

// Every GB2312 ideograph (rows 16-87, read by glibc's GB2312 decoder) that BIG5
// lacks: at least 2,100 of them come out as their traditional form.
TEST_F(TranslitSimplified, Gb2312Repertoire) {
    iconv_t gb = iconv_open("UCS-4BE", "GB2312");
    if (gb == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "glibc has no GB2312 decoder";
    void *plugin = dlopen(CJKV_TRANSLIT_FILE, RTLD_LAZY);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto fn = reinterpret_cast<translit_fn_t>(dlsym(plugin, "transliterate"));
    ASSERT_NE(fn, nullptr);
    const cjkv_translit::Table &table = cjkv_translit::TRANSLIT_TABLES[0];
    uint32_t ideographs = 0, lacking = 0, traditional = 0;
    for (unsigned lead = 0xB0; lead <= 0xF7; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            unsigned char out[4];
            char *inp = in, *outp = reinterpret_cast<char *>(out);
            size_t inleft = 2, outleft = 4;
            iconv(gb, nullptr, nullptr, nullptr, nullptr);
            if (iconv(gb, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1))
                continue; // the unassigned end of row 55
            const uint32_t u =
                uint32_t{out[0]} << 24 | uint32_t{out[1]} << 16 | uint32_t{out[2]} << 8 | out[3];
            ++ideographs;
            if (in_big5(u))
                continue;
            ++lacking;
            uint32_t got[8];
            int32_t len = 0;
            if (fn(got, &len, &u, 4) == 0 || len != 4)
                continue;
            const auto *row = std::lower_bound(
                table.rows, table.rows + table.row_count, u,
                [](const cjkv_translit::Row &r, uint32_t key) { return r.key < key; });
            if (row->source == cjkv_translit::Source::unihan_traditional && got[0] >= 0x4E00 &&
                got[0] <= 0x9FFF)
                ++traditional;
        }
    }
    iconv_close(gb);
    dlclose(plugin);
    EXPECT_EQ(ideographs, 6763u);
    EXPECT_GT(lacking, 2300u);
    EXPECT_GE(traditional, 2100u) << "of " << lacking << " GB2312 ideographs BIG5 lacks";
}

} // namespace
