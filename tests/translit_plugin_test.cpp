// The transliteration plug-in cjkv_translit.so.1, loaded through dlopen() as the
// module loads it, against its call contract.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BIG5_exports.h"
#include "translit_table.h"

#ifndef CJKV_TRANSLIT_FILE
#error "CJKV_TRANSLIT_FILE must name the built plug-in"
#endif

namespace {

constexpr uint32_t kPoison = 0xDEADBEEF;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

// Everything the module can write: ASCII and the keys of unicode_big5_tab.
const std::vector<bool> &writable() {
    static const std::vector<bool> set = [] {
        std::vector<bool> s(0x110000, false);
        for (uint32_t u = 0; u < 0x80; ++u)
            s[u] = true;
        for (const map_row &r : unicode_big5_tab)
            s[r.key] = true;
        return s;
    }();
    return set;
}

class TranslitPlugin : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        handle_ = dlopen(CJKV_TRANSLIT_FILE, RTLD_LAZY);
        ASSERT_NE(handle_, nullptr) << dlerror();
        fn_ = reinterpret_cast<translit_fn_t>(dlsym(handle_, "transliterate"));
        ASSERT_NE(fn_, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        if (handle_ != nullptr)
            dlclose(handle_);
        handle_ = nullptr;
        fn_ = nullptr;
    }

    struct Call {
        int result;
        int32_t out_len;
        uint32_t buf[16]; // 8 values the plug-in may write, 8 that must stay untouched
    };

    // One call as the module makes it: uninitialised output length, 8-value buffer.
    static Call call(const std::vector<uint32_t> &in, int32_t in_len) {
        Call c;
        c.out_len = -12345;
        for (uint32_t &v : c.buf)
            v = kPoison;
        c.result = fn_(c.buf, &c.out_len, in.data(), in_len);
        return c;
    }

    // The approximation of one character, or nullopt when there is none.
    static std::optional<std::u32string> translit(uint32_t u) {
        Call c = call({u}, 4);
        if (c.result == 0)
            return std::nullopt;
        return std::u32string(c.buf, c.buf + c.out_len / 4);
    }

    static void *handle_;
    static translit_fn_t fn_;
};

void *TranslitPlugin::handle_ = nullptr;
translit_fn_t TranslitPlugin::fn_ = nullptr;

TEST_F(TranslitPlugin, ExportsOnlyTransliterate) {
    EXPECT_EQ(dlsym(handle_, "TRANSLIT_TABLES"), nullptr);
    EXPECT_EQ(dlsym(handle_, "_ZN13cjkv_translit7kTablesE"), nullptr);
    EXPECT_EQ(dlsym(handle_, "_ZN13cjkv_translit11kTableCountE"), nullptr);
}

TEST_F(TranslitPlugin, KnownApproximations) {
    struct Case {
        uint32_t in;
        std::u32string out;
    };
    const Case cases[] = {
        {0x00E9, U"e"},      // é
        {0x00C9, U"E"},      // É
        {0x00DF, U"ss"},     // ß
        {0x20AC, U"EUR"},    // €
        {0x2015, U"\u2014"}, // ― -> — (BIG5 0xA158)
        {0x2016, U"\u2225"}, // ‖ -> ∥
        {0x2027, U"\u2022"}, // ‧ -> •
        {0xFB01, U"fi"},     // ﬁ
        {0xFB03, U"ffi"},    // ﬃ
        {0x00BD, U"1/2"},    // ½, through U+2044 FRACTION SLASH
        {0xFF5E, U"\u223C"}, // fullwidth tilde -> tilde operator
        {0xFFE0, U"\u00A2"}, // fullwidth cent sign -> ¢
        {0xFFE3, U"\u203E"}, // fullwidth macron -> overline
        {0xFF61, U"\u3002"}, // halfwidth ideographic full stop -> 。
        {0xFF76, U"\u30AB"}, // halfwidth katakana KA -> カ
        {0xFE51, U"\uFF64"}, // small ideographic comma -> BIG5 0xA14E
        {0xF900, U"\u8C48"}, // CJK compatibility ideograph -> its unified form
        {0x00AD, U""},       // soft hyphen: dropped
        {0x0301, U""},       // combining acute: dropped
        {0x0181, U"B"},      // Ɓ, CLDR's Latin-ASCII
        {0x0195, U"hv"},     // ƕ
        {0x0191, U"F"},      // Ƒ
        {0x21D2, U"=>"},     // ⇒
        {0x53D1, U"\u767C"}, // 发 -> 發, kTraditionalVariant (the more common of 發 and 髮)
        {0x6CFD, U"\u6FA4"}, // 泽 -> 澤
        {0x1D400, U"A"},     // mathematical bold A, beyond the BMP
        {0x1F101, U"0,"},    // digit zero comma
        {0xFE0F, U""},       // variation selector: dropped
    };
    for (const Case &c : cases) {
        auto got = translit(c.in);
        ASSERT_TRUE(got.has_value()) << std::hex << "U+" << c.in;
        EXPECT_EQ(*got, c.out) << std::hex << "U+" << c.in;
    }
}

TEST_F(TranslitPlugin, NoApproximation) {
    // Writable characters, ASCII, a negation that must not lose its stroke,
    // unassigned and out-of-range values.
    for (uint32_t u : {0x4E00u, 0x2014u, 0x3000u, 0x00A2u, 0xFF64u, 0x0041u, 0x0000u, 0x007Fu,
                       0x226Eu, 0x0338u, 0x3099u, 0xD800u, 0xFFFFu, 0x110000u, 0xFFFFFFFFu,
                       0x540Eu /* 后: BIG5 has it, never 後 */, 0xE000u /* private use */}) {
        Call c = call({u}, 4);
        EXPECT_EQ(c.result, 0) << std::hex << "U+" << u;
        EXPECT_EQ(c.out_len, 0) << std::hex << "U+" << u;
    }
    // Only single characters: two values, or a length that is not 4.
    for (int32_t len : {8, 3, 5, 0, -4}) {
        Call c = call({0x00E9, 0x00E9}, len);
        EXPECT_EQ(c.result, 0) << "in_len " << len;
        EXPECT_EQ(c.out_len, 0) << "in_len " << len;
    }
}

// Every value 0..0x10FFFF: the contract holds, writable characters are never
// approximated, every output value is writable, and exactly the table's keys
// are approximated.
TEST_F(TranslitPlugin, ContractHoldsForEveryValue) {
    const std::vector<bool> &w = writable();
    uint32_t approximated = 0;
    for (uint32_t u = 0; u <= kLastCodePoint; ++u) {
        Call c = call({u}, 4);
        for (int i = 8; i < 16; ++i)
            ASSERT_EQ(c.buf[i], kPoison) << std::hex << "U+" << u << " wrote past 8 values";
        if (c.result == 0) {
            ASSERT_EQ(c.buf[0], kPoison) << std::hex << "U+" << u;
            continue;
        }
        ++approximated;
        ASSERT_FALSE(w[u]) << std::hex << "U+" << u << " is writable but approximated";
        ASSERT_GE(c.out_len, 0) << std::hex << "U+" << u;
        ASSERT_LE(c.out_len, 32) << std::hex << "U+" << u;
        ASSERT_EQ(c.out_len % 4, 0) << std::hex << "U+" << u;
        for (int i = 0; i < c.out_len / 4; ++i)
            ASSERT_TRUE(c.buf[i] < w.size() && w[c.buf[i]])
                << std::hex << "U+" << u << " gives unwritable U+" << c.buf[i];
    }
    EXPECT_EQ(approximated, cjkv_translit::TRANSLIT_TABLES[0].row_count);
    EXPECT_STREQ(cjkv_translit::TRANSLIT_TABLES[0].target,
                 "BIG5"); // the table the plug-in answers from
    EXPECT_GT(approximated, 1000u);
}

// transliterate_generic answers in ASCII, which every target writes, where
// transliterate's answer may not serve a target other than BIG5: for a
// character BIG5 writes itself, or one BIG5 approximates with more than
// ASCII. Never for one BIG5 lacks and transliterate leaves alone, so BIG5
// targets get what they got without it.
TEST_F(TranslitPlugin, GenericAnswersAreAsciiWhereBig5sMayNotServe) {
    const auto generic = reinterpret_cast<translit_fn_t>(dlsym(handle_, "transliterate_generic"));
    ASSERT_NE(generic, nullptr) << dlerror();
    const auto ask = [generic](uint32_t u) {
        Call c;
        c.out_len = -12345;
        for (uint32_t &v : c.buf)
            v = kPoison;
        c.result = generic(c.buf, &c.out_len, &u, 4);
        return c;
    };
    const std::vector<bool> &w = writable();
    for (uint32_t u = 0; u <= kLastCodePoint; ++u) {
        const Call c = ask(u);
        if (c.result == 0) {
            ASSERT_EQ(c.out_len, 0) << std::hex << "U+" << u;
            continue;
        }
        ASSERT_GT(c.out_len, 0) << std::hex << "U+" << u;
        ASSERT_LE(c.out_len, 32) << std::hex << "U+" << u;
        ASSERT_EQ(c.out_len % 4, 0) << std::hex << "U+" << u;
        for (int i = 0; i < c.out_len / 4; ++i)
            ASSERT_LT(c.buf[i], 0x80u) << std::hex << "U+" << u << " gives U+" << c.buf[i];
        ASSERT_EQ(c.buf[8], kPoison) << std::hex << "U+" << u << " wrote past 8 values";
        const std::optional<std::u32string> own = translit(u);
        if (!w[u]) {
            ASSERT_TRUE(own.has_value()) << std::hex << "U+" << u << ": BIG5 gets no answer";
            ASSERT_TRUE(std::any_of(own->begin(), own->end(), [](char32_t v) { return v >= 0x80; }))
                << std::hex << "U+" << u << ": BIG5's answer is ASCII already";
        }
    }
    struct Case {
        uint32_t in;
        const char *out;
    };
    for (const Case &c :
         {Case{0x201C, "\""}, Case{0x201D, "\""}, Case{0x2018, "'"}, Case{0x2019, "'"},
          Case{0x2014, "-"}, Case{0x2026, "..."}, Case{0xFF0C, ","}, Case{0xFF61, "."}}) {
        const Call got = ask(c.in);
        ASSERT_NE(got.result, 0) << std::hex << "U+" << c.in;
        EXPECT_EQ(std::string(got.buf, got.buf + got.out_len / 4), c.out)
            << std::hex << "U+" << c.in;
    }
    for (uint32_t u : {0x00E9u, 0x20ACu, 0x4E2Du, 0x0041u, 0xD800u, 0x110000u})
        EXPECT_EQ(ask(u).result, 0) << std::hex << "U+" << u;
}

TEST_F(TranslitPlugin, ConcurrentCallsAgree) {
    auto sweep = [](std::vector<uint32_t> &digest) {
        digest.assign(0x10000, 0);
        for (uint32_t u = 0; u < 0x10000; ++u) {
            Call c = call({u}, 4);
            uint32_t h =
                static_cast<uint32_t>(c.result) * 0x9E3779B9u ^ static_cast<uint32_t>(c.out_len);
            for (int i = 0; c.result != 0 && i < c.out_len / 4; ++i)
                h = h * 31 + c.buf[i];
            digest[u] = h;
        }
    };
    std::vector<uint32_t> expected;
    sweep(expected);
    constexpr int kThreads = 8;
    std::vector<std::vector<uint32_t>> digests(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(sweep, std::ref(digests[t]));
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(digests[t], expected) << "thread " << t;
}

} // namespace
