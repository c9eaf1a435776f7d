// CP950 through its two modules, loaded with dlopen as a framework loads
// them: decoding as ICU's windows-950-2000 decodes every single byte and
// every pair, encoding as its round-trip mappings encode every BMP code
// point (both skipped, saying so, where ICU was not found at build time),
// the characters that set CP950 apart, the compiled loops against small
// pieces and little room, and the lossless round trip of any byte string.
#include "engine/support.h"
#include "reliability/module_api.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#if ICV_HAVE_ICU
#include <unicode/ucnv.h>
#endif

namespace {

using test::FAILED;
using test::module_api;

constexpr int ILLEGAL = -1; // one byte of an illegal sequence
constexpr int CUT = -2;     // a character cut off by the end of the input

struct modules {
    test::loaded_module encode{ENCODE_MODULE};
    test::loaded_module decode{DECODE_MODULE};
    bool ok() const { return encode.ok() && decode.ok(); }
};

// What the decoding module makes of `in` in one call: UCS-2 code units, and
// ILLEGAL for each byte written as an escape, CUT when the input ends inside
// a character.
std::vector<int> decode_units(const module_api &api, void *cd, const std::string &in) {
    std::vector<char> buf(in.size() * 16 + 16);
    char *inp = const_cast<char *>(in.data());
    size_t inleft = in.size();
    char *outp = buf.data();
    size_t outleft = buf.size();
    api.iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t ret = api.iconv(cd, &inp, &inleft, &outp, &outleft);
    const int error = errno;
    std::vector<int> units;
    const auto *out = reinterpret_cast<const unsigned char *>(buf.data());
    const size_t len = buf.size() - outleft;
    for (size_t i = 0; i + 1 < len; i += 2) {
        units.push_back(out[i] << 8 | out[i + 1]);
    }
    // "IL--" and two digits, as code units, is one illegal byte.
    std::vector<int> result;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i + 5 < units.size() && units[i] == 'I' && units[i + 1] == 'L' && units[i + 2] == '-' &&
            units[i + 3] == '-') {
            result.push_back(ILLEGAL);
            i += 5;
        } else {
            result.push_back(units[i]);
        }
    }
    if (ret == FAILED) {
        result.push_back(error == EINVAL ? CUT : -100 - error);
    }
    return result;
}

std::string hex(const std::string &bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        s += "0123456789ABCDEF"[c >> 4];
        s += "0123456789ABCDEF"[c & 15];
    }
    return s;
}

std::string ucs2be(uint32_t unit) {
    return {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
}

// The CP950 bytes the encoding module writes for one BMP code point; empty
// when it has none (the character is replaced, or illegal in UCS-2).
std::string encode_unit(const module_api &api, void *cd, uint32_t unit) {
    const std::string in = ucs2be(unit);
    char buf[16];
    char *inp = const_cast<char *>(in.data());
    size_t inleft = in.size();
    char *outp = buf;
    size_t outleft = sizeof buf;
    api.iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t ret = api.iconv(cd, &inp, &inleft, &outp, &outleft);
    if (ret != 0) {
        return {};
    }
    return std::string(buf, sizeof buf - outleft);
}

#if ICV_HAVE_ICU
class icu_cp950 {
  public:
    icu_cp950() {
        UErrorCode err = U_ZERO_ERROR;
        cnv_ = ucnv_open("windows-950-2000", &err);
        if (U_FAILURE(err)) {
            cnv_ = nullptr;
            return;
        }
        ucnv_setToUCallBack(cnv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFallback(cnv_, false);
    }
    ~icu_cp950() {
        if (cnv_ != nullptr) {
            ucnv_close(cnv_);
        }
    }
    icu_cp950(const icu_cp950 &) = delete;
    icu_cp950 &operator=(const icu_cp950 &) = delete;
    bool ok() const { return cnv_ != nullptr; }

    // As decode_units: ICU's code units, ILLEGAL for each byte of an illegal
    // sequence (decoding goes on after it), CUT for a cut character.
    std::vector<int> decode(const std::string &in) {
        std::vector<int> result;
        const char *src = in.data();
        const char *const end = src + in.size();
        while (src < end) {
            ucnv_resetToUnicode(cnv_);
            UChar buf[64];
            UChar *target = buf;
            UErrorCode err = U_ZERO_ERROR;
            ucnv_toUnicode(cnv_, &target, buf + 64, &src, end, nullptr, true, &err);
            result.insert(result.end(), buf, target);
            if (err == U_TRUNCATED_CHAR_FOUND) {
                result.push_back(CUT);
                break;
            }
            if (U_FAILURE(err)) {
                char bad[8];
                int8_t bad_len = sizeof bad;
                UErrorCode err2 = U_ZERO_ERROR;
                ucnv_getInvalidChars(cnv_, bad, &bad_len, &err2);
                result.insert(result.end(), static_cast<size_t>(bad_len), ILLEGAL);
            }
        }
        return result;
    }

    // The bytes of a round-trip mapping of one BMP code point, or empty.
    std::string encode(uint32_t unit) {
        ucnv_resetFromUnicode(cnv_);
        const UChar src = static_cast<UChar>(unit);
        char buf[8];
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(cnv_, buf, sizeof buf, &src, 1, &err);
        return U_FAILURE(err) ? std::string() : std::string(buf, static_cast<size_t>(n));
    }

  private:
    UConverter *cnv_ = nullptr;
};
#endif

TEST(Cp950Icu, EveryByteAndPairDecodesAsWindows) {
#if ICV_HAVE_ICU
    icu_cp950 icu;
    modules m;
    ASSERT_TRUE(m.ok());
    if (!icu.ok()) {
        GTEST_SKIP() << "skipped: ICU has no windows-950-2000 converter";
    }
    const module_api &api = m.decode.api();
    void *cd = api.open_attr(CONV_ILLEGAL_REPLACE_HEX, nullptr);
    ASSERT_NE(cd, test::OPEN_FAILED);
    size_t differences = 0;
    auto compare = [&](const std::string &in) {
        const std::vector<int> ours = decode_units(api, cd, in);
        const std::vector<int> theirs = icu.decode(in);
        if (ours != theirs && ++differences <= 10) {
            ADD_FAILURE() << hex(in) << " decodes unlike ICU's windows-950-2000";
        }
    };
    for (int b = 0; b < 0x100; ++b) {
        compare(std::string(1, static_cast<char>(b)));
    }
    for (int code = 0x8100; code <= 0xFEFF; ++code) {
        compare(ucs2be(static_cast<uint32_t>(code)));
    }
    api.close(cd);
    EXPECT_EQ(differences, 0u);
#else
    GTEST_SKIP() << "skipped: ICU (libicu-dev) was not found when the tests were built";
#endif
}

TEST(Cp950Icu, EveryBmpCodePointEncodesAsItsRoundTripMapping) {
#if ICV_HAVE_ICU
    icu_cp950 icu;
    modules m;
    ASSERT_TRUE(m.ok());
    if (!icu.ok()) {
        GTEST_SKIP() << "skipped: ICU has no windows-950-2000 converter";
    }
    const module_api &api = m.encode.api();
    void *cd = api.open();
    ASSERT_NE(cd, test::OPEN_FAILED);
    size_t differences = 0;
    for (uint32_t unit = 1; unit < 0x10000; ++unit) {
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFEFF) {
            continue; // not characters: illegal in UCS-2, and the byte-order mark
        }
        const std::string ours = encode_unit(api, cd, unit);
        const std::string theirs = icu.encode(unit);
        if (ours != theirs && ++differences <= 10) {
            ADD_FAILURE() << "U+" << hex(ucs2be(unit)) << ": " << hex(ours) << ", ICU "
                          << hex(theirs);
        }
    }
    api.close(cd);
    EXPECT_EQ(differences, 0u);
#else
    GTEST_SKIP() << "skipped: ICU (libicu-dev) was not found when the tests were built";
#endif
}

// What sets CP950 apart from BIG5, and how broken input reads, with or
// without ICU on the machine.
TEST(Cp950, DecodesWhatWindowsWrites) {
    modules m;
    ASSERT_TRUE(m.ok());
    const module_api &api = m.decode.api();
    void *cd = api.open_attr(CONV_ILLEGAL_REPLACE_HEX, nullptr);
    ASSERT_NE(cd, test::OPEN_FAILED);
    const struct {
        std::string in;
        std::vector<int> units;
    } cases[] = {
        {"\xA3\xE1", {0x20AC}},           // the euro
        {"\xF9\xFE", {0x2593}},           // an ETEN addition
        {"\x81\x40", {0xEEB8}},           // the user-defined areas
        {"\xC6\xA1", {0xF6B1}},           //
        {"\xFA\x40", {0xE000}},           //
        {"\x80\xFF", {0x0080, 0xF8F8}},   // the two single bytes
        {"\xA4\x40\x41", {0x4E00, 'A'}},  // a pair and ASCII
        {"\x81\n", {ILLEGAL, '\n'}},      // ASCII after a lead byte is kept
        {"\xA4\xFF", {ILLEGAL, 0xF8F8}},  // so is 0xFF
        {"\xA3\xFE", {ILLEGAL, ILLEGAL}}, // a pair without a character
        {"\xA4\x80", {ILLEGAL, ILLEGAL}}, //
        {"A\xA4", {'A', CUT}},            // a cut pair
    };
    for (const auto &c : cases) {
        EXPECT_EQ(decode_units(api, cd, c.in), c.units) << hex(c.in);
    }
    api.close(cd);
}

TEST(Cp950, EncodesThroughTheRoundTripMappingsOnly) {
    modules m;
    ASSERT_TRUE(m.ok());
    const module_api &api = m.encode.api();
    void *cd = api.open();
    ASSERT_NE(cd, test::OPEN_FAILED);
    const struct {
        uint32_t unit;
        std::string out;
    } cases[] = {
        {0x20AC, "\xA3\xE1"}, {0x2593, "\xF9\xFE"}, {0xEEB8, "\x81\x40"}, {0xE000, "\xFA\x40"},
        {0x0080, "\x80"},     {0xF8F8, "\xFF"},     {0x4E00, "\xA4\x40"}, {'A', "A"},
        {0x2550, "\xF9\xF9"}, // two codes decode to it: the one Windows writes
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hex(encode_unit(api, cd, c.unit)), hex(c.out)) << "U+" << hex(ucs2be(c.unit));
    }
    api.close(cd);
}

// The codes that decode to a character CP950 writes with another code, and
// that code.
constexpr uint32_t WRITTEN_OTHERWISE[][2] = {
    {0xA2A4, 0xF9F9}, {0xA2A5, 0xF9E9}, {0xA2A6, 0xF9EA}, {0xA2A7, 0xF9EB}, {0xA2CC, 0xA451},
    {0xA2CE, 0xA4CA}, {0xF9FA, 0xA27E}, {0xF9FB, 0xA2A1}, {0xF9FC, 0xA2A2}, {0xF9FD, 0xA2A3}};

// What a round trip makes of CP950 bytes: each code of WRITTEN_OTHERWISE
// becomes the code Windows writes, every other byte stays.
std::string written_back(const std::string &in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x81 || b0 == 0xFF || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const auto b1 = static_cast<unsigned char>(in[i + 1]);
        if (b1 < 0x40 || b1 == 0x7F || b1 == 0xFF) {
            out += in[i]; // the second byte begins the next character
            continue;
        }
        uint32_t code = b0 << 8 | b1;
        for (const auto &row : WRITTEN_OTHERWISE) {
            code = code == row[0] ? row[1] : code;
        }
        out += ucs2be(code);
        ++i;
    }
    return out;
}

// Random CP950 bytes: ASCII, pairs, broken lead bytes, the single bytes.
std::string random_cp950(std::mt19937 &rng, size_t len) {
    std::string s;
    while (s.size() < len) {
        switch (rng() % 4) {
        case 0:
            s += static_cast<char>(rng() % 0x80);
            break;
        case 1:
            s += static_cast<char>(0x81 + rng() % 0x7E);
            s += static_cast<char>(0x40 + rng() % 0xC0);
            break;
        case 2:
            s += static_cast<char>(0xA4 + rng() % 0x20);
            s += static_cast<char>(0xA1 + rng() % 0x5E);
            break;
        default:
            s += static_cast<char>(0x80 + rng() % 0x80);
            break;
        }
    }
    return s;
}

// Converts in pieces of 1-3 bytes with 1-5 bytes of room (more while a
// character does not fit), carrying cut characters and retrying E2BIG: what
// the full step alone does.
std::string convert_in_pieces(const module_api &api, int flags, const std::string &in,
                              std::mt19937 &rng) {
    void *cd = api.open_attr(flags, nullptr);
    std::string out;
    size_t pos = 0;
    size_t room_extra = 0; // grows while a character's output does not fit
    while (pos < in.size()) {
        const size_t piece = std::min(in.size() - pos, size_t{1} + rng() % 3);
        const std::string bytes = in.substr(pos, piece);
        const test::outcome o = test::call_once(api.iconv, cd, &bytes, 1 + rng() % 5 + room_extra);
        pos += o.consumed;
        out += o.output;
        const bool stuck = o.result == FAILED && o.error == E2BIG && o.consumed == 0;
        room_extra = stuck ? room_extra * 2 + 1 : 0;
        if (o.result == FAILED && o.error != E2BIG && o.error != EINVAL) {
            ADD_FAILURE() << "errno " << o.error << " at byte " << pos;
            break;
        }
        if (o.result == FAILED && o.error == EINVAL && in.size() - pos == 1) {
            break; // the input ends inside a character
        }
    }
    api.close(cd);
    return out;
}

// Converts all of `in` in one call and a flushing reset; `result` gets the
// call's result.
std::string convert_whole(const module_api &api, int flags, const std::string &in,
                          size_t *result = nullptr) {
    void *cd = api.open_attr(flags, nullptr);
    const test::outcome o = test::call_once(api.iconv, cd, &in, in.size() * 16 + 16);
    if (result != nullptr) {
        *result = o.result;
    }
    // The flushing reset writes what an escape candidate at the end held.
    const test::outcome f = test::call_once(api.iconv, cd, nullptr, 64);
    api.close(cd);
    return o.output + f.output;
}

TEST(Cp950, CompiledLoopsConvertAsTheFullStepDoes) {
    modules m;
    ASSERT_TRUE(m.ok());
    std::mt19937 rng(950);
    for (int round = 0; round < 100; ++round) {
        const std::string cp950 = random_cp950(rng, 1 + rng() % 400);
        const std::string whole = convert_whole(m.decode.api(), CONV_ILLEGAL_REPLACE_HEX, cp950);
        ASSERT_EQ(convert_in_pieces(m.decode.api(), CONV_ILLEGAL_REPLACE_HEX, cp950, rng), whole)
            << "decoding, round " << round;
        // Back again, with characters CP950 lacks among them.
        std::string ucs2 = whole;
        for (int i = 0; i < 20; ++i) {
            ucs2 += ucs2be(0x80 + rng() % 0xD000);
        }
        // Under the replacement and discard policies the bulk path takes
        // them itself, and counts them as the full step does.
        for (int flags : {CONV_NON_ID_REPLACE_HEX, 0, CONV_NON_ID_DISCARD}) {
            size_t lacking = 0;
            const std::string encoded = convert_whole(m.encode.api(), flags, ucs2, &lacking);
            ASSERT_EQ(convert_in_pieces(m.encode.api(), flags, ucs2, rng), encoded)
                << "encoding with flags " << flags << ", round " << round;
            size_t escaped = 0;
            convert_whole(m.encode.api(), CONV_NON_ID_REPLACE_HEX, ucs2, &escaped);
            ASSERT_EQ(lacking, escaped) << "flags " << flags << ", round " << round;
        }
    }
}

// Any byte string comes back: decoded with illegal bytes as escapes, encoded
// with escapes restored; only the codes WRITTEN_OTHERWISE come back as the
// code Windows writes.
TEST(Cp950, AnyBytesComeBackThroughEscapes) {
    modules m;
    ASSERT_TRUE(m.ok());
    std::mt19937 rng(9500);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = random_cp950(rng, 1 + rng() % 300);
        std::erase(bytes, '-'); // no escape text of its own
        const std::string ucs2 = convert_whole(m.decode.api(), CONV_ILLEGAL_REPLACE_HEX, bytes);
        const std::string back =
            convert_whole(m.encode.api(), CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX, ucs2);
        if (bytes.back() & 0x80 && back.size() + 1 == bytes.size()) {
            continue; // the last byte was a cut lead byte, which one call leaves
        }
        ASSERT_EQ(hex(back), hex(written_back(bytes))) << "round " << round;
    }
}

} // namespace
