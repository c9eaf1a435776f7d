// The variants' UTF-8 modules, loaded with dlopen as a framework loads them:
// BIG5-HKSCS%UTF-8.so decodes as WHATWG's big5 decoder on every single byte,
// every pair and random streams, in one call and in pieces;
// UTF-8%BIG5-HKSCS.so writes every character of the index and the four
// letter and mark sequences as the Hong Kong encoder does, and they decode
// back; the CP950 modules with UTF-8 convert as those with UCS-2BE do.
#include "BIG5-HKSCS.h"
#include "UTF-8.h"
#include "reliability/module_api.h"
#include "variants/whatwg_big5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using test::FAILED;
using test::module_api;
using whatwg::ERROR;

// A module handle that closes itself.
class open_handle {
  public:
    open_handle(const module_api &api, int flags) : api_(api), cd_(api.open_attr(flags, nullptr)) {}
    ~open_handle() {
        if (ok()) {
            api_.close(cd_);
        }
    }
    open_handle(const open_handle &) = delete;
    open_handle &operator=(const open_handle &) = delete;
    bool ok() const { return cd_ != test::OPEN_FAILED; }
    void *cd() const { return cd_; }

  private:
    const module_api &api_;
    void *cd_;
};

// One call; the output, the bytes consumed and errno (0 on success).
struct result {
    std::string output;
    size_t consumed = 0;
    int error = 0;
};

result convert(const module_api &api, void *cd, const std::string &in, size_t room) {
    std::vector<char> buf(room);
    char *inp = const_cast<char *>(in.data());
    size_t inleft = in.size();
    char *outp = buf.data();
    size_t outleft = room;
    errno = 0;
    const size_t ret = api.iconv(cd, &inp, &inleft, &outp, &outleft);
    return {std::string(buf.data(), room - outleft), in.size() - inleft, ret == FAILED ? errno : 0};
}

// A flushing reset with `room` bytes of output.
result flush(const module_api &api, void *cd, size_t room) {
    std::vector<char> buf(room);
    char *outp = buf.data();
    size_t outleft = room;
    errno = 0;
    const size_t ret = api.iconv(cd, nullptr, nullptr, &outp, &outleft);
    return {std::string(buf.data(), room - outleft), 0, ret == FAILED ? errno : 0};
}

// The code points of UTF-8 output; '?', which stands for an illegal unit,
// as ERROR.
std::vector<int32_t> code_points(const std::string &utf8) {
    std::vector<int32_t> out;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = p[i];
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        int32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        out.push_back(cp == '?' ? ERROR : cp);
        i += len;
    }
    return out;
}

// WHATWG's decoding with '?' as ERROR, as the module's output is read.
std::vector<int32_t> whatwg_decode(const std::string &in) {
    std::vector<int32_t> out = whatwg::decode(in);
    std::replace(out.begin(), out.end(), int32_t{'?'}, ERROR);
    return out;
}

// Decodes `in` as a stream cut into pieces of at most `piece` bytes with at
// most `room` bytes of output a call (more while nothing fits); a character
// cut by the end of the stream is one error, as WHATWG has it.
std::vector<int32_t> decode_stream(const module_api &api, const std::string &in, std::mt19937 &rng,
                                   size_t piece, size_t room) {
    open_handle h(api, CONV_ILLEGAL_SUBST);
    EXPECT_TRUE(h.ok());
    std::string output;
    std::string pending;
    size_t pos = 0;
    size_t extra = 0;
    while (pos < in.size() || !pending.empty()) {
        const size_t take = std::min(in.size() - pos, 1 + rng() % piece);
        const std::string part = pending + in.substr(pos, take);
        pos += take;
        const result r = convert(api, h.cd(), part, 1 + rng() % room + extra);
        output += r.output;
        pending = part.substr(r.consumed);
        extra = r.error == E2BIG && r.consumed == 0 ? extra * 2 + 4 : 0;
        if (r.error != 0 && r.error != E2BIG && r.error != EINVAL) {
            ADD_FAILURE() << "errno " << r.error;
            break;
        }
        if (pos == in.size() && r.error == EINVAL) {
            std::vector<int32_t> cps = code_points(output);
            cps.push_back(ERROR); // the stream ends inside a character
            return cps;
        }
    }
    return code_points(output);
}

std::vector<int32_t> decode_once(const module_api &api, void *cd, const std::string &in) {
    const result r = convert(api, cd, in, in.size() * 8 + 8);
    std::vector<int32_t> cps = code_points(r.output);
    if (r.error == EINVAL) {
        cps.push_back(ERROR);
    } else {
        EXPECT_EQ(r.error, 0);
    }
    return cps;
}

std::string hex(const std::string &bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        s += "0123456789ABCDEF"[c >> 4];
        s += "0123456789ABCDEF"[c & 15];
    }
    return s;
}

std::string utf8(uint32_t cp) {
    unsigned char mb[4];
    const size_t len = utf8_encode(cp, mb);
    return std::string(reinterpret_cast<const char *>(mb), len);
}

std::string code_bytes(uint32_t code) {
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

class Big5HkscsModules : public ::testing::Test {
  protected:
    test::loaded_module decoder{HKSCS_DECODE_MODULE};
    test::loaded_module encoder{HKSCS_ENCODE_MODULE};
    void SetUp() override {
        ASSERT_TRUE(decoder.ok()) << dlerror();
        ASSERT_TRUE(encoder.ok()) << dlerror();
    }
};

TEST_F(Big5HkscsModules, EverySingleByteAndPairDecodesAsWhatwg) {
    open_handle h(decoder.api(), CONV_ILLEGAL_SUBST);
    ASSERT_TRUE(h.ok());
    size_t differences = 0;
    auto compare = [&](const std::string &in) {
        decoder.api().iconv(h.cd(), nullptr, nullptr, nullptr, nullptr);
        if (decode_once(decoder.api(), h.cd(), in) != whatwg_decode(in) && ++differences <= 10) {
            ADD_FAILURE() << hex(in) << " decodes unlike WHATWG's big5 decoder";
        }
    };
    for (int b = 0; b < 0x100; ++b) {
        compare(std::string(1, static_cast<char>(b)));
    }
    for (int code = 0; code < 0x10000; ++code) {
        compare(code_bytes(static_cast<uint32_t>(code)));
    }
    EXPECT_EQ(differences, 0u);
}

TEST_F(Big5HkscsModules, RandomStreamsDecodeAsWhatwgInOneCallAndInPieces) {
    std::mt19937 rng(2027);
    for (int round = 0; round < 300; ++round) {
        const std::string in = whatwg::random_stream(rng, 1 + rng() % 500);
        const std::vector<int32_t> expected = whatwg_decode(in);
        ASSERT_EQ(decode_stream(decoder.api(), in, rng, in.size() + 1, in.size() * 8 + 8), expected)
            << "one call, round " << round;
        for (size_t piece : {size_t{1}, size_t{2}, size_t{7}}) {
            ASSERT_EQ(decode_stream(decoder.api(), in, rng, piece, 16), expected)
                << "pieces of " << piece << ", round " << round;
        }
    }
}

// The code the Hong Kong encoder writes for each character of the index:
// the code at A140 or above, for six characters the last code.
std::map<uint32_t, uint32_t> hong_kong_codes() {
    std::map<uint32_t, std::vector<uint32_t>> codes;
    for (uint32_t p = 0; p < BIG5HKSCS_POINTERS; ++p) {
        if (const uint32_t cp = big5hkscs_decode_index.value[p]; cp != 0) {
            const uint32_t rest = p % BIG5HKSCS_TRAILS;
            codes[cp].push_back((0x81 + p / BIG5HKSCS_TRAILS) << 8 |
                                (rest < 0x3F ? 0x40 + rest : 0x62 + rest));
        }
    }
    constexpr uint32_t LAST_CODE[] = {0x2550, 0x255E, 0x2561, 0x256A, 0x5341, 0x5345};
    std::map<uint32_t, uint32_t> chosen;
    for (const auto &[cp, cs] : codes) {
        uint32_t code = cs.front();
        if (std::find(std::begin(LAST_CODE), std::end(LAST_CODE), cp) != std::end(LAST_CODE)) {
            code = cs.back();
        } else if (const auto it =
                       std::find_if(cs.begin(), cs.end(), [](uint32_t c) { return c >= 0xA140; });
                   it != cs.end()) {
            code = *it;
        }
        chosen[cp] = code;
    }
    return chosen;
}

TEST_F(Big5HkscsModules, EveryCharacterOfTheIndexEncodesAndComesBack) {
    open_handle enc(encoder.api(), 0);
    open_handle dec(decoder.api(), 0);
    ASSERT_TRUE(enc.ok() && dec.ok());
    const std::map<uint32_t, uint32_t> codes = hong_kong_codes();
    ASSERT_EQ(codes.size(), BIG5HKSCS_ENCODE_ROWS);
    std::string all_utf8;
    std::string all_codes;
    for (const auto &[cp, code] : codes) {
        all_utf8 += utf8(cp) + "|";
        all_codes += code_bytes(code) + "|";
    }
    const result encoded = convert(encoder.api(), enc.cd(), all_utf8, all_utf8.size() * 2);
    ASSERT_EQ(encoded.error, 0);
    ASSERT_EQ(encoded.consumed, all_utf8.size());
    // One block, so that a difference shows the first character that differs.
    size_t at = 0;
    while (at < all_codes.size() && at < encoded.output.size() &&
           all_codes[at] == encoded.output[at]) {
        ++at;
    }
    ASSERT_EQ(encoded.output, all_codes) << "first difference at byte " << at;
    const result decoded = convert(decoder.api(), dec.cd(), all_codes, all_codes.size() * 4);
    ASSERT_EQ(decoded.error, 0);
    EXPECT_EQ(decoded.output, all_utf8);
}

TEST_F(Big5HkscsModules, TheFourSequencesAreOneCodeEachWay) {
    const struct {
        std::string utf8;
        std::string code;
    } cases[] = {
        {"\xC3\x8A\xCC\x84", "\x88\x62"}, // U+00CA U+0304
        {"\xC3\x8A\xCC\x8C", "\x88\x64"}, // U+00CA U+030C
        {"\xC3\xAA\xCC\x84", "\x88\xA3"}, // U+00EA U+0304
        {"\xC3\xAA\xCC\x8C", "\x88\xA5"}, // U+00EA U+030C
        {"\xC3\x8A", "\x88\x66"},         // the letter alone
        {"\xC3\x8A"
         "A",
         "\x88\x66"
         "A"},
        {"\xC3\x8A\xC3\x8A\xCC\x84", "\x88\x66\x88\x62"},
    };
    for (const auto &c : cases) {
        open_handle enc(encoder.api(), 0);
        open_handle dec(decoder.api(), 0);
        const result encoded = convert(encoder.api(), enc.cd(), c.utf8, 64);
        EXPECT_EQ(encoded.error, 0) << hex(c.utf8);
        EXPECT_EQ(encoded.output + flush(encoder.api(), enc.cd(), 64).output, c.code)
            << hex(c.utf8);
        EXPECT_EQ(convert(decoder.api(), dec.cd(), c.code, 64).output, c.utf8) << hex(c.code);
    }
    // A letter with another mark: the mark is a character the encoder lacks.
    open_handle enc(encoder.api(), CONV_NON_ID_REPLACE_HEX);
    const result other = convert(encoder.api(), enc.cd(), "\xC3\x8A\xCC\x81", 64);
    EXPECT_EQ(other.output, "\x88\x66NI--CCNI--81");
}

// Feeds the pieces to a fresh encoder as iconv(1) does, carrying what a
// call leaves unconsumed over to the next piece, and flushes at the end.
std::string encode_in_pieces(const module_api &api, int flags,
                             const std::vector<std::string> &pieces) {
    open_handle h(api, flags);
    std::string out;
    std::string carried;
    for (const std::string &piece : pieces) {
        const std::string in = carried + piece;
        const result r = convert(api, h.cd(), in, 64);
        EXPECT_TRUE(r.error == 0 || r.error == EINVAL) << hex(in) << ": errno " << r.error;
        out += r.output;
        carried = in.substr(r.consumed);
    }
    EXPECT_EQ(carried, "");
    const result end = flush(api, h.cd(), 64);
    EXPECT_EQ(end.error, 0);
    return out + end.output;
}

TEST_F(Big5HkscsModules, ALetterAndItsMarkInSeparateCallsAreJoined) {
    const struct {
        std::vector<std::string> pieces;
        int flags;
        std::string code;
    } cases[] = {
        {{"A\xC3\x8A", "\xCC\x84"
                       "B"},
         0,
         "A\x88\x62"
         "B"},
        {{"\xC3", "\x8A", "\xCC", "\x84"}, 0, "\x88\x62"},
        {{"\xC3\xAA\xCC", "\x8C"}, 0, "\x88\xA5"},
        {{"\xC3\xAA", "\xCC\x84\xC3\x8A", "\xCC\x8C"}, 0, "\x88\xA3\x88\x64"},
        // Anything else after the letter: the letter alone, then the rest.
        {{"\xC3\x8A", "B"},
         0,
         "\x88\x66"
         "B"},
        {{"\xC3\x8A", "\xC3\xAA", "\xCC\x84"}, 0, "\x88\x66\x88\xA3"},
        {{"\xC3\x8A", "\xCC\x81"}, CONV_NON_ID_REPLACE_HEX, "\x88\x66NI--CCNI--81"},
        {{"\xC3\x8A", "\xEF\xBB\xBF\xCC\x84"}, CONV_NON_ID_REPLACE_HEX, "\x88\x66NI--CCNI--84"},
        {{"\xC3\x8A", "\xFF"}, CONV_ILLEGAL_REPLACE_HEX, "\x88\x66IL--FF"},
        // An escape after a held letter is restored after it.
        {{"\xC3\x8A", "IL--41"},
         CONV_ILLEGAL_RESTORE_HEX,
         "\x88\x66"
         "A"},
        // The letter at the very end: the flush writes it alone.
        {{"A\xC3\x8A"}, 0, "A\x88\x66"},
        {{"\xC3\xAA"}, 0, "\x88\xA7"},
    };
    for (const auto &c : cases) {
        std::string all;
        for (const std::string &piece : c.pieces) {
            all += piece;
        }
        EXPECT_EQ(encode_in_pieces(encoder.api(), c.flags, c.pieces), c.code) << hex(all);
        EXPECT_EQ(encode_in_pieces(encoder.api(), c.flags, {all}), c.code) << hex(all);
    }
}

TEST_F(Big5HkscsModules, AHeldLetterIsConsumedAndWrittenByTheNextCallOrTheFlush) {
    open_handle h(encoder.api(), 0);
    // The input ends after the letter: it is consumed, nothing written yet.
    const result held = convert(encoder.api(), h.cd(), "A\xC3\x8A", 64);
    EXPECT_EQ(held.error, 0);
    EXPECT_EQ(held.consumed, 3u);
    EXPECT_EQ(held.output, "A");
    // No room for its code: E2BIG and the letter stays held, also in a flush.
    EXPECT_EQ(convert(encoder.api(), h.cd(), "B", 1).error, E2BIG);
    const result no_room = flush(encoder.api(), h.cd(), 1);
    EXPECT_EQ(no_room.error, E2BIG);
    EXPECT_EQ(no_room.output, "");
    EXPECT_EQ(flush(encoder.api(), h.cd(), 2).output, "\x88\x66");
    EXPECT_EQ(flush(encoder.api(), h.cd(), 64).output, "");
    // Inside the mark's bytes: the letter is consumed, the cut mark is not.
    const result cut = convert(encoder.api(), h.cd(), "\xC3\xAA\xCC", 64);
    EXPECT_EQ(cut.error, EINVAL);
    EXPECT_EQ(cut.consumed, 2u);
    EXPECT_EQ(cut.output, "");
    const result joined = convert(encoder.api(), h.cd(), "\xCC\x84", 1);
    EXPECT_EQ(joined.error, E2BIG);
    EXPECT_EQ(joined.consumed, 0u);
    EXPECT_EQ(convert(encoder.api(), h.cd(), "\xCC\x84", 2).output, "\x88\xA3");
    // A reset without an output buffer keeps a held letter, as it keeps the
    // engine's other held characters.
    EXPECT_EQ(convert(encoder.api(), h.cd(), "\xC3\x8A", 64).output, "");
    encoder.api().iconv(h.cd(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(convert(encoder.api(), h.cd(), "\xCC\x8C", 64).output, "\x88\x64");
}

TEST_F(Big5HkscsModules, AOneShotConversionWritesALetterAtItsEndAlone) {
    const struct {
        std::string in;
        int flags;
        test::oneshot_outcome expected;
    } cases[] = {
        {"A\xC3\x8A", 0, {0, 0, 0, "A\x88\x66"}},
        {"\xC3\xAA", 0, {0, 0, 0, "\x88\xA7"}},
        {"\xC3\x8A\xCC\x84", 0, {0, 0, 0, "\x88\x62"}},
        {"\xC3\x8A\xCC", ICONVSTR_ILLEGAL_SUBST, {0, 0, 0, "\x88\x66?"}},
        {"\xC3\x8A\xCC", 0, {FAILED, EINVAL, 1, "\x88\x66"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(test::oneshot(encoder.api(), c.in, 64, c.flags), c.expected) << hex(c.in);
    }
    EXPECT_EQ(test::oneshot(encoder.api(), "A\xC3\x8A", 2, 0),
              (test::oneshot_outcome{FAILED, E2BIG, 2, "A"}));
}

// The decoder writes a code of two code points whole: where the room holds
// only the letter, E2BIG and nothing of the code; a code cut between calls
// waits for its second byte.
TEST_F(Big5HkscsModules, ACodeOfTwoCodePointsIsWrittenWholeOrNotAtAll) {
    for (const big5hkscs_sequence &s : BIG5HKSCS_SEQUENCES) {
        const std::string code = code_bytes(s.code);
        const std::string text = utf8(s.base) + utf8(s.mark);
        open_handle h(decoder.api(), 0);
        for (size_t room = 0; room < text.size(); ++room) {
            const result r = convert(decoder.api(), h.cd(), "AB" + code, 2 + room);
            EXPECT_EQ(r.error, E2BIG) << hex(code) << " room " << room;
            EXPECT_EQ(r.consumed, 2u) << hex(code) << " room " << room;
            EXPECT_EQ(r.output, "AB") << hex(code) << " room " << room;
        }
        EXPECT_EQ(convert(decoder.api(), h.cd(), code, text.size()).output, text);
        const result first = convert(decoder.api(), h.cd(), code.substr(0, 1), 64);
        EXPECT_EQ(first.error, EINVAL);
        EXPECT_EQ(first.consumed, 0u);
        EXPECT_EQ(convert(decoder.api(), h.cd(), code, 64).output, text) << hex(code);
    }
}

class Cp950Utf8Modules : public ::testing::Test {
  protected:
    test::loaded_module to_utf8{CP950_DECODE_MODULE};
    test::loaded_module from_utf8{CP950_ENCODE_MODULE};
    test::loaded_module to_ucs2{CP950_UCS2_DECODE_MODULE};
    test::loaded_module from_ucs2{CP950_UCS2_ENCODE_MODULE};
    void SetUp() override {
        ASSERT_TRUE(to_utf8.ok() && from_utf8.ok() && to_ucs2.ok() && from_ucs2.ok()) << dlerror();
    }
};

// UCS-2BE as UTF-8.
std::string utf8_of_ucs2(const std::string &ucs2) {
    std::string out;
    for (size_t i = 0; i + 1 < ucs2.size(); i += 2) {
        out += utf8(static_cast<unsigned char>(ucs2[i]) << 8 |
                    static_cast<unsigned char>(ucs2[i + 1]));
    }
    return out;
}

TEST_F(Cp950Utf8Modules, EverySingleByteAndPairDecodesAsTheUcs2Module) {
    open_handle a(to_utf8.api(), CONV_ILLEGAL_REPLACE_HEX);
    open_handle b(to_ucs2.api(), CONV_ILLEGAL_REPLACE_HEX);
    ASSERT_TRUE(a.ok() && b.ok());
    size_t differences = 0;
    auto compare = [&](const std::string &in) {
        to_utf8.api().iconv(a.cd(), nullptr, nullptr, nullptr, nullptr);
        to_ucs2.api().iconv(b.cd(), nullptr, nullptr, nullptr, nullptr);
        const result x = convert(to_utf8.api(), a.cd(), in, 64);
        const result y = convert(to_ucs2.api(), b.cd(), in, 64);
        if ((x.output != utf8_of_ucs2(y.output) || x.error != y.error ||
             x.consumed != y.consumed) &&
            ++differences <= 10) {
            ADD_FAILURE() << hex(in) << " decodes unlike CP950%UCS-2BE";
        }
    };
    for (int b0 = 0; b0 < 0x100; ++b0) {
        compare(std::string(1, static_cast<char>(b0)));
    }
    for (int code = 0x8100; code < 0xFF00; ++code) {
        compare(code_bytes(static_cast<uint32_t>(code)));
    }
    EXPECT_EQ(differences, 0u);
}

TEST_F(Cp950Utf8Modules, EveryBmpCodePointEncodesAsTheUcs2Module) {
    open_handle a(from_utf8.api(), CONV_NON_ID_REPLACE_HEX);
    open_handle b(from_ucs2.api(), CONV_NON_ID_REPLACE_HEX);
    ASSERT_TRUE(a.ok() && b.ok());
    size_t differences = 0;
    for (uint32_t cp = 1; cp < 0x10000; ++cp) {
        // Surrogates, U+FFFE and U+FFFF are illegal in UCS-2; U+FEFF is its
        // byte-order mark and consumed without output in both.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF || cp >= 0xFFFE) {
            continue;
        }
        const result x = convert(from_utf8.api(), a.cd(), utf8(cp), 64);
        const result y = convert(from_ucs2.api(), b.cd(), code_bytes(cp), 64);
        // An escape shows the source's bytes: compare whether there is one.
        const bool x_lacks = x.output.rfind("NI--", 0) == 0;
        const bool y_lacks = y.output.rfind("NI--", 0) == 0;
        if ((x_lacks != y_lacks || (!x_lacks && x.output != y.output)) && ++differences <= 10) {
            ADD_FAILURE() << std::hex << "U+" << cp << " encodes unlike UCS-2BE%CP950";
        }
    }
    EXPECT_EQ(differences, 0u);
}

} // namespace
