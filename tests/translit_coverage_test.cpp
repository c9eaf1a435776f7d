// The plug-in's coverage, one character at a time: against glibc's
// BIG5//TRANSLIT in C.UTF-8 over every BMP character BIG5 lacks, and against
// the previous plug-in's table. What the plug-in deliberately leaves without an
// approximation, the generated report tools/translit_coverage.txt lists with
// its reason.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <dlfcn.h>
#include <fstream>
#include <iconv.h>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BIG5_exports.h"
#include "translit_table.h"

#ifndef CJKV_TRANSLIT_FILE
#error "CJKV_TRANSLIT_FILE must name the built plug-in"
#endif

namespace {

using cjkv_translit::Row;
using cjkv_translit::Source;

bool writable(uint32_t u) {
    static const std::set<uint32_t> keys = [] {
        std::set<uint32_t> s;
        for (const map_row &r : unicode_big5_tab)
            s.insert(r.key);
        return s;
    }();
    return u < 0x80 || keys.count(u) != 0;
}

// The code points of the report's lines that begin with `prefix` ("glibc-only", "lost").
std::set<uint32_t> listed(const std::string &prefix) {
    std::ifstream in(TRANSLIT_COVERAGE_FILE);
    EXPECT_TRUE(in) << TRANSLIT_COVERAGE_FILE;
    const std::regex line("^" + prefix + " U\\+([0-9A-F]{4,6}) .*: .+");
    std::set<uint32_t> out;
    std::smatch m;
    for (std::string s; std::getline(in, s);)
        if (std::regex_match(s, m, line))
            out.insert(static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)));
    return out;
}

// The previous plug-in's approximations: code point -> output values.
std::map<uint32_t, std::u32string> previous() {
    std::ifstream in(TRANSLIT_PREVIOUS_FILE);
    EXPECT_TRUE(in) << TRANSLIT_PREVIOUS_FILE;
    std::map<uint32_t, std::u32string> out;
    for (std::string s; std::getline(in, s);) {
        if (s.empty() || s[0] == '#')
            continue;
        std::istringstream fields(s);
        uint32_t key = 0, value = 0;
        fields >> std::hex >> key;
        std::u32string values;
        while (fields >> value)
            values += static_cast<char32_t>(value);
        out[key] = values;
    }
    return out;
}

const Row *row_of(uint32_t u) {
    const cjkv_translit::Table &t = cjkv_translit::TRANSLIT_TABLES[0];
    for (uint32_t lo = 0, hi = t.row_count; lo < hi;) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (t.rows[mid].key == u)
            return &t.rows[mid];
        (t.rows[mid].key < u ? lo = mid + 1 : hi = mid);
    }
    return nullptr;
}

// glibc's iconv from UCS-4BE to BIG5, plain or with //TRANSLIT.
class GlibcBig5 {
  public:
    explicit GlibcBig5(const char *to) : cd_(iconv_open(to, "UCS-4BE")) {}
    ~GlibcBig5() {
        if (ok())
            iconv_close(cd_);
    }
    GlibcBig5(const GlibcBig5 &) = delete;
    GlibcBig5 &operator=(const GlibcBig5 &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The bytes written for one character, or nullopt when the call fails.
    std::optional<std::string> convert(uint32_t u) {
        char in[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                      static_cast<char>(u >> 8), static_cast<char>(u)};
        char out[64];
        char *inp = in, *outp = out;
        size_t inleft = sizeof in, outleft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0)
            return std::nullopt;
        return std::string(out, outp);
    }

  private:
    iconv_t cd_;
};

class TranslitCoverage : public testing::Test {
  protected:
    void SetUp() override {
        lib_ = dlopen(CJKV_TRANSLIT_FILE, RTLD_LAZY);
        ASSERT_NE(lib_, nullptr) << dlerror();
        fn_ = reinterpret_cast<translit_fn_t>(dlsym(lib_, "transliterate"));
        ASSERT_NE(fn_, nullptr);
    }
    void TearDown() override {
        if (lib_ != nullptr)
            dlclose(lib_);
    }
    bool approximates(uint32_t u) {
        uint32_t out[8];
        int32_t len = -1;
        return fn_(out, &len, &u, 4) != 0;
    }

    void *lib_ = nullptr;
    translit_fn_t fn_ = nullptr;
};

// Every BMP character BIG5 lacks, through glibc and the plug-in: whatever glibc
// approximates, the plug-in approximates too, from one of its sources, unless
// the report gives the reason it does not.
TEST_F(TranslitCoverage, EverythingGlibcApproximates) {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    GlibcBig5 plain("BIG5"), translit("BIG5//TRANSLIT");
    if (!plain.ok() || !translit.ok())
        GTEST_SKIP() << "glibc has no BIG5 converter";
    const std::set<uint32_t> refused = listed("glibc-only");
    uint32_t glibc = 0, both = 0, reasoned = 0;
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if ((u >= 0xD800 && u <= 0xDFFF) || writable(u) || plain.convert(u))
            continue; // BIG5 has it, or glibc's BIG5 writes it itself (private use)
        const std::optional<std::string> got = translit.convert(u);
        if (!got || *got == "?")
            continue; // glibc has no approximation either
        ++glibc;
        if (!approximates(u)) {
            EXPECT_EQ(refused.count(u), 1u) << std::hex << "U+" << u << ": glibc writes \"" << *got
                                            << "\", the plug-in nothing, with no reason";
            ++reasoned;
            continue;
        }
        ++both;
        EXPECT_EQ(refused.count(u), 0u) << std::hex << "U+" << u << " approximated and refused";
        const Row *row = row_of(u);
        ASSERT_NE(row, nullptr) << std::hex << "U+" << u;
        EXPECT_LE(static_cast<unsigned>(row->source), static_cast<unsigned>(Source::curated))
            << std::hex << "U+" << u;
    }
    EXPECT_GT(glibc, 2000u);
    EXPECT_GT(both, glibc - 100);
    EXPECT_EQ(reasoned, refused.size()) << "the report lists characters glibc does not approximate";
}

// Nothing the previous plug-in approximated is lost without a reason in the report.
TEST_F(TranslitCoverage, PreviousApproximationsKept) {
    const std::map<uint32_t, std::u32string> before = previous();
    const std::set<uint32_t> lost = listed("lost");
    ASSERT_GT(before.size(), 4000u);
    for (const auto &[u, out] : before) {
        EXPECT_FALSE(writable(u)) << std::hex << "U+" << u;
        EXPECT_TRUE(approximates(u) || lost.count(u) != 0)
            << std::hex << "U+" << u << " lost its approximation with no reason";
    }
}

} // namespace
