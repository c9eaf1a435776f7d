// BIG5-HKSCS-ICV and its -NIHEX, -ILHEX and -HEX names through the host's
// iconv(3) (GCONV_PATH names the build tree's gconv directory): the Hong Kong
// characters beyond the BMP and the four letter and mark sequences both ways,
// in one call and split between calls anywhere, the escapes, and agreement
// with the modules UTF-8%BIG5-HKSCS.so and BIG5-HKSCS%UTF-8.so on random
// streams.
#include "BIG5-HKSCS.h"
#include "gconv_support.h"
#include "module_api.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace {

using gconvtest::chars_to_utf8;
using gconvtest::first_difference;

struct handle {
    iconv_t cd;
    handle(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~handle() {
        if (ok()) {
            iconv_close(cd);
        }
    }
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

struct result {
    std::string out;
    size_t count = 0;    // the call's result on success
    size_t consumed = 0; // input bytes
    int error = 0;
};

// The whole input in one call with room for anything, then the flush.
result convert_once(iconv_t cd, const std::string &in) {
    std::vector<char> buf(in.size() * 12 + 64);
    char *inp = const_cast<char *>(in.data());
    size_t in_left = in.size();
    char *out = buf.data();
    size_t out_left = buf.size();
    result r;
    errno = 0;
    r.count = iconv(cd, &inp, &in_left, &out, &out_left);
    r.error = r.count == test::FAILED ? errno : 0;
    r.consumed = in.size() - in_left;
    if (iconv(cd, nullptr, nullptr, &out, &out_left) == test::FAILED) {
        r.error = errno;
    }
    r.out.assign(buf.data(), out);
    return r;
}

result convert(const char *to, const char *from, const std::string &in) {
    handle h(to, from);
    if (!h.ok()) {
        return {"", 0, 0, -1};
    }
    return convert_once(h.cd, in);
}

// The input given in calls that end at `cuts` (ascending), with `room`
// bytes of output a call (one more while nothing fits), then the flushing
// call. What a call leaves of a cut character goes on before the next
// piece, as iconv(1) does.
std::string convert_split(iconv_t cd, const std::string &in, const std::vector<size_t> &cuts,
                          size_t room) {
    std::string result;
    std::string chunk;
    size_t pos = 0;
    size_t next_cut = 0;
    size_t size = room;
    const auto feed = [&] {
        const size_t end = next_cut < cuts.size() ? cuts[next_cut++] : in.size();
        chunk += in.substr(pos, end - pos);
        pos = end;
    };
    feed();
    for (int calls = 0; calls < 100000; ++calls) {
        const bool flush = chunk.empty() && pos == in.size();
        std::vector<char> buf(size);
        char *inp = chunk.data();
        size_t in_left = chunk.size();
        char *out = buf.data();
        size_t out_left = size;
        const size_t ret = flush ? iconv(cd, nullptr, nullptr, &out, &out_left)
                                 : iconv(cd, &inp, &in_left, &out, &out_left);
        const int error = ret == test::FAILED ? errno : 0;
        result.append(buf.data(), out);
        chunk.erase(0, chunk.size() - in_left);
        if (error == E2BIG) {
            size = out == buf.data() ? size + 1 : room;
            continue;
        }
        size = room;
        if (error != 0 && !(error == EINVAL && pos < in.size())) {
            ADD_FAILURE() << "errno " << error << " at " << pos << ", room " << room;
            return result;
        }
        if (flush) {
            return result;
        }
        if (chunk.empty() || error == EINVAL) {
            feed();
        }
    }
    ADD_FAILURE() << "no end at room " << room;
    return result;
}

std::vector<size_t> pieces_of(size_t piece, size_t len) {
    std::vector<size_t> cuts;
    for (size_t at = piece; at < len; at += piece) {
        cuts.push_back(at);
    }
    return cuts;
}

// glibc's UCS-4: big-endian values.
std::string to_ucs4(const std::vector<uint32_t> &chars) {
    std::string out;
    for (const uint32_t c : chars) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out += static_cast<char>(c >> shift);
        }
    }
    return out;
}

constexpr uint32_t HK_BEYOND_BMP = 0x27267; // 𧉧, 8745
const std::string HK_BEYOND_BMP_CODE = "\x87\x45";

// Text with every sequence, the letters alone (also last), a letter before
// another mark and before a byte-order mark, and a Hong Kong character
// beyond the BMP; and its BIG5-HKSCS bytes.
const std::vector<uint32_t> SEQUENCE_TEXT = {
    'a',    0x00CA, 0x0304, 0x00CA, 0x030C, 'b',           0x00EA, 0x0304, 0x00EA, 0x030C,
    0x00CA, 0x00EA, 0x0301, 0x00CA, 0xFEFF, HK_BEYOND_BMP, 0x4E00, 0x00CA, 0x00EA,
};
const std::string SEQUENCE_BYTES = "a\x88\x62\x88\x64"
                                   "b\x88\xA3\x88\xA5\x88\x66\x88\xA7?\x88\x66" +
                                   HK_BEYOND_BMP_CODE + "\xA4\x40\x88\x66\x88\xA7";
// Read back, the byte-order mark is gone and "?" stays.
const std::vector<uint32_t> SEQUENCE_TEXT_READ = {
    'a',    0x00CA, 0x0304, 0x00CA, 0x030C, 'b',           0x00EA, 0x0304, 0x00EA,
    0x030C, 0x00CA, 0x00EA, '?',    0x00CA, HK_BEYOND_BMP, 0x4E00, 0x00CA, 0x00EA,
};

TEST(Big5HkscsGconv, SequencesAndCharactersBeyondTheBmpBothWays) {
    for (const char *from : {"UTF-8", "UCS-4", "UTF-16"}) {
        SCOPED_TRACE(from);
        handle to_utf(from, "UTF-8");
        const std::string text = convert_once(to_utf.cd, chars_to_utf8(SEQUENCE_TEXT)).out;
        const result written = convert("BIG5-HKSCS-ICV", from, text);
        EXPECT_EQ(written.error, 0);
        EXPECT_EQ(first_difference(written.out, SEQUENCE_BYTES), "");
        EXPECT_EQ(written.count, 1u); // U+0301
    }
    const result read = convert("UTF-8", "BIG5-HKSCS-ICV", SEQUENCE_BYTES);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(first_difference(read.out, chars_to_utf8(SEQUENCE_TEXT_READ)), "");
    // UCS-4 carries the character beyond the BMP; UCS-2 cannot, and glibc's
    // step into it stops there.
    EXPECT_EQ(convert("UCS-4", "BIG5-HKSCS-ICV", HK_BEYOND_BMP_CODE).out, to_ucs4({HK_BEYOND_BMP}));
    EXPECT_EQ(convert("UCS-2BE", "BIG5-HKSCS-ICV", "a" + HK_BEYOND_BMP_CODE).error, EILSEQ);
}

// The bytes -NIHEX writes for SEQUENCE_TEXT: U+0301 as its escapes.
std::string with_escapes(std::string bytes) {
    return bytes.replace(bytes.find('?'), 1, "NI--03NI--01");
}

// Cut anywhere, in two calls or in pieces of any size, with any room, the
// text and the flush give what one call gives: a letter that ends a call
// waits for the mark the next call may begin with.
TEST(Big5HkscsGconv, SplitBetweenCallsAtEveryPointGivesOneCallsBytes) {
    const struct {
        const char *to;
        const char *from;
        std::string in;
        std::string want;
    } cases[] = {
        {"BIG5-HKSCS-ICV", "UTF-8", chars_to_utf8(SEQUENCE_TEXT), SEQUENCE_BYTES},
        {"BIG5-HKSCS-ICV", "UCS-4", to_ucs4(SEQUENCE_TEXT), SEQUENCE_BYTES},
        {"UTF-8", "BIG5-HKSCS-ICV", SEQUENCE_BYTES, chars_to_utf8(SEQUENCE_TEXT_READ)},
        {"BIG5-HKSCS-ICV-HEX", "UTF-8", chars_to_utf8(SEQUENCE_TEXT) + "\xF0\x9F\x98\x80",
         with_escapes(SEQUENCE_BYTES) + "NI--D8NI--3DNI--DENI--00"},
        {"UTF-8", "BIG5-HKSCS-ICV-HEX", "NI--D8NI--3DNI--DENI--00" + SEQUENCE_BYTES,
         "\xF0\x9F\x98\x80" + chars_to_utf8(SEQUENCE_TEXT_READ)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        handle h(c.to, c.from);
        ASSERT_TRUE(h.ok());
        for (size_t at = 0; at <= c.in.size(); ++at) {
            EXPECT_EQ(first_difference(convert_split(h.cd, c.in, {at}, 4096), c.want), "")
                << "cut at " << at;
        }
        for (size_t piece = 1; piece <= 12; ++piece) {
            for (size_t room : {1, 2, 3, 4096}) {
                EXPECT_EQ(
                    first_difference(convert_split(h.cd, c.in, pieces_of(piece, c.in.size()), room),
                                     c.want),
                    "")
                    << "pieces of " << piece << ", room " << room;
            }
        }
    }
}

// A letter that ends the input is written only at the flush, whose room
// must hold its code; a reset without output drops it.
TEST(Big5HkscsGconv, LetterThatEndsTheInputComesOutAtTheFlush) {
    handle h("BIG5-HKSCS-ICV", "UTF-8");
    std::string in = "a\xC3\x8A";
    char *inp = in.data();
    size_t in_left = in.size();
    char buf[8];
    char *out = buf;
    size_t out_left = sizeof buf;
    EXPECT_EQ(iconv(h.cd, &inp, &in_left, &out, &out_left), 0u);
    EXPECT_EQ(in_left, 0u);
    EXPECT_EQ(std::string(buf, out), "a");
    size_t one = 1;
    char *flush_out = out;
    EXPECT_EQ(iconv(h.cd, nullptr, nullptr, &flush_out, &one), test::FAILED);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(flush_out, out);
    EXPECT_EQ(iconv(h.cd, nullptr, nullptr, &out, &out_left), 0u);
    EXPECT_EQ(std::string(buf, out), "a\x88\x66");

    inp = in.data();
    in_left = in.size();
    out = buf;
    out_left = sizeof buf;
    EXPECT_EQ(iconv(h.cd, &inp, &in_left, &out, &out_left), 0u);
    EXPECT_EQ(iconv(h.cd, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(iconv(h.cd, nullptr, nullptr, &out, &out_left), 0u);
    EXPECT_EQ(std::string(buf, out), "a");
}

// Characters BIG5-HKSCS lacks are written as the other names write them:
// "?", the escapes of their UTF-16BE bytes (beyond the BMP too), restored
// when read; the plug-in's approximation under //TRANSLIT.
TEST(Big5HkscsGconv, HexNamesWriteAndRestoreEscapes) {
    const std::string lacking = "\xE2\x98\x83"
                                "a\xF0\x9F\x98\x80"; // ☃ a 😀
    EXPECT_EQ(convert("BIG5-HKSCS-ICV", "UTF-8", lacking).out, "?a?");
    EXPECT_EQ(convert("BIG5-HKSCS-ICV-ILHEX", "UTF-8", lacking).out, "?a?");
    const std::string escaped = "NI--26NI--03aNI--D8NI--3DNI--DENI--00";
    for (const char *name : {"BIG5-HKSCS-ICV-NIHEX", "BIG5-HKSCS-ICV-HEX"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(convert(name, "UTF-8", lacking).out, escaped);
        EXPECT_EQ(convert("UTF-8", name, escaped + "\x88\x62").out, lacking + "\xC3\x8A\xCC\x84");
    }
    // The plain name and -ILHEX restore no NI-- escapes.
    EXPECT_EQ(convert("UTF-8", "BIG5-HKSCS-ICV-ILHEX", escaped).out, escaped);
    // A lone surrogate, which only glibc's UCS-4 decoder passes on, is
    // illegal input: escaped under -ILHEX and -HEX, restored by -HEX.
    const std::string surrogate = to_ucs4({'a', 0xD800, 'b'});
    EXPECT_EQ(convert("BIG5-HKSCS-ICV", "UCS-4", surrogate).error, EILSEQ);
    EXPECT_EQ(convert("BIG5-HKSCS-ICV-ILHEX", "UCS-4", surrogate).out, "aIL--D8IL--00b");
    // 𝐀 (U+1D400) has an approximation, ☃ none.
    EXPECT_EQ(convert("BIG5-HKSCS-ICV//TRANSLIT", "UTF-8", "\xF0\x9D\x90\x80\xE2\x98\x83").out,
              "A?");
    // Illegal BIG5-HKSCS stops the reading at it: a lead byte before ASCII.
    const result illegal = convert("UTF-8", "BIG5-HKSCS-ICV", "a\x88\x30");
    EXPECT_EQ(illegal.error, EILSEQ);
    EXPECT_EQ(illegal.consumed, 1u);
}

// --- Agreement with the module pair -------------------------------------------

// The modules' result of one call and a flush.
result module_convert(const char *path, const std::string &in, int flags) {
    test::loaded_module module(path);
    if (!module.ok()) {
        ADD_FAILURE() << "cannot load " << path;
        return {};
    }
    const test::module_api &api = module.api();
    void *cd = api.open_attr(flags, nullptr);
    std::vector<char> buf(in.size() * 12 + 64);
    char *inp = const_cast<char *>(in.data());
    size_t in_left = in.size();
    char *out = buf.data();
    size_t out_left = buf.size();
    result r;
    errno = 0;
    r.count = api.iconv(cd, &inp, &in_left, &out, &out_left);
    r.error = r.count == test::FAILED ? errno : 0;
    r.consumed = in.size() - in_left;
    api.iconv(cd, nullptr, nullptr, &out, &out_left);
    api.close(cd);
    r.out.assign(buf.data(), out);
    return r;
}

// Characters for the writing direction: ASCII, the index's (beyond the BMP
// too), the letters and marks of the sequences next to each other and apart,
// characters BIG5-HKSCS lacks and byte-order marks.
std::vector<uint32_t> random_chars(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint32_t specials[] = {0x00CA,  0x00EA,  0x0304, 0x030C, 0x0301, 0x2603,
                                 0x1F600, 0x1D400, 0xFEFF, 0xFFFF, '\n'};
    std::vector<uint32_t> chars;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pick = rng() % 10;
        if (pick < 3) {
            chars.push_back(0x20 + rng() % 0x5F);
        } else if (pick < 7) {
            chars.push_back(big5hkscs_encode_tab[rng() % BIG5HKSCS_ENCODE_ROWS].key);
        } else {
            chars.push_back(specials[rng() % std::size(specials)]);
        }
    }
    return chars;
}

// Bytes for the reading direction: ASCII, the index's codes, the four codes
// of two code points, and illegal input (a lead byte before ASCII, bytes
// that begin nothing, pairs without a character).
std::string random_bytes(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    const char *const specials[] = {"\x88\x62", "\x88\x64", "\x88\xA3", "\x88\xA5",
                                    "\x88\x30", "\x80",     "\xFF",     "\xA3\xFE"};
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pick = rng() % 10;
        if (pick < 3) {
            bytes += static_cast<char>(0x20 + rng() % 0x5F);
        } else if (pick < 8) {
            const uint32_t code = big5hkscs_encode_tab[rng() % BIG5HKSCS_ENCODE_ROWS].value;
            bytes += static_cast<char>(code >> 8);
            bytes += static_cast<char>(code);
        } else {
            bytes += specials[rng() % std::size(specials)];
        }
    }
    return bytes;
}

TEST(Big5HkscsGconv, WritingAgreesWithTheModulePair) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const std::string utf8 = chars_to_utf8(random_chars(4000, seed));
        const result want = module_convert(HKSCS_ENCODE_MODULE, utf8, 0);
        ASSERT_EQ(want.error, 0);
        const result got = convert("BIG5-HKSCS-ICV", "UTF-8", utf8);
        EXPECT_EQ(got.error, 0);
        EXPECT_EQ(first_difference(got.out, want.out), "");
        EXPECT_EQ(got.count, want.count);
        // //IGNORE drops what the module drops, and says so.
        const result dropped = convert("BIG5-HKSCS-ICV//IGNORE", "UTF-8", utf8);
        EXPECT_EQ(dropped.error, EILSEQ);
        EXPECT_EQ(
            first_difference(dropped.out,
                             module_convert(HKSCS_ENCODE_MODULE, utf8, CONV_NON_ID_DISCARD).out),
            "");
    }
}

TEST(Big5HkscsGconv, ReadingAgreesWithTheModulePair) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const std::string bytes = random_bytes(4000, seed);
        // Both stop at the first illegal input, having written what precedes it.
        const result want = module_convert(HKSCS_DECODE_MODULE, bytes, 0);
        const result got = convert("UTF-8", "BIG5-HKSCS-ICV", bytes);
        EXPECT_EQ(want.error, EILSEQ);
        EXPECT_EQ(got.error, want.error);
        EXPECT_EQ(got.consumed, want.consumed);
        EXPECT_EQ(first_difference(got.out, want.out), "");
        // The module dropping illegal input gives what //IGNORE gives.
        const result dropped = convert("UTF-8//IGNORE", "BIG5-HKSCS-ICV", bytes);
        EXPECT_EQ(dropped.error, EILSEQ);
        EXPECT_EQ(
            first_difference(dropped.out,
                             module_convert(HKSCS_DECODE_MODULE, bytes, CONV_ILLEGAL_DISCARD).out),
            "");
    }
}

// The names are listed where iconv(1) lists the module's.
TEST(Big5HkscsGconv, IconvListsTheNames) {
    FILE *list = popen("/usr/bin/iconv -l", "r");
    ASSERT_NE(list, nullptr);
    std::string names;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, list)) != 0;) {
        names.append(buf, n);
    }
    pclose(list);
    for (const char *name : {"BIG5-HKSCS-ICV//", "BIG5-HKSCS-ICV-NIHEX//", "BIG5-HKSCS-ICV-ILHEX//",
                             "BIG5-HKSCS-ICV-HEX//"}) {
        EXPECT_NE(names.find(name), std::string::npos) << name;
    }
}

} // namespace
