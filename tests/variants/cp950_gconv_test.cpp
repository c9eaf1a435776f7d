// CP950-ICV and its -NIHEX, -ILHEX and -HEX names through the host's
// iconv(3) and the gconv module (GCONV_PATH names the build tree's gconv
// directory): what CP950 has beyond BIG5 both ways, and escapes written and
// restored.
#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);

struct result {
    std::string out;
    int error = 0;
};

result convert(const char *to, const char *from, const std::string &in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return {"", -1};
    }
    std::vector<char> buf(in.size() * 12 + 64);
    char *inp = const_cast<char *>(in.data());
    size_t in_left = in.size();
    char *out = buf.data();
    size_t out_left = buf.size();
    result r;
    errno = 0;
    if (iconv(cd, &inp, &in_left, &out, &out_left) == FAILED) {
        r.error = errno;
    }
    iconv(cd, nullptr, nullptr, &out, &out_left);
    iconv_close(cd);
    r.out.assign(buf.data(), out);
    return r;
}

const std::string EURO_AND_MORE =
    "A\xE2\x82\xAC\xE4\xB8\x80\xEE\x80\x80\xC2\x80"; // A € 一 U+E000 U+0080
const std::string CP950_BYTES = "A\xA3\xE1\xA4\x40\xFA\x40\x80";

TEST(Cp950Gconv, WritesAndReadsWhatCp950HasBeyondBig5) {
    const result written = convert("CP950-ICV", "UTF-8", EURO_AND_MORE);
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(written.out, CP950_BYTES);
    const result read = convert("UTF-8", "CP950-ICV", CP950_BYTES);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(read.out, EURO_AND_MORE);
    // Straight into UCS-2BE too.
    const result ucs2 = convert("UCS-2BE", "CP950-ICV", "\xA3\xE1");
    EXPECT_EQ(ucs2.out, std::string("\x20\xAC", 2));
    // BIG5-ICV stays the module's BIG5 table.
    EXPECT_EQ(convert("BIG5-ICV", "UTF-8", "\xE2\x82\xAC").out, "?");
}

TEST(Cp950Gconv, EscapesAreWrittenAndRestored) {
    // é, which CP950 lacks, as the escapes of its UTF-16BE bytes.
    const result ni = convert("CP950-ICV-NIHEX", "UTF-8", "a\xC3\xA9");
    EXPECT_EQ(ni.out, "aNI--00NI--E9");
    EXPECT_EQ(convert("UTF-8", "CP950-ICV-NIHEX", ni.out).out, "a\xC3\xA9");
    // A character beyond the BMP is one CP950 lacks: "?" where only illegal
    // input is escaped, the escapes of its UTF-16BE bytes under -HEX.
    const std::string grin = "a\xF0\x9F\x98\x80";
    EXPECT_EQ(convert("CP950-ICV-ILHEX", "UTF-8", grin).out, "a?");
    const result both = convert("CP950-ICV-HEX", "UTF-8", "\xC3\xA9" + grin);
    EXPECT_EQ(both.out, "NI--00NI--E9aNI--D8NI--3DNI--DENI--00");
    EXPECT_EQ(convert("UTF-8", "CP950-ICV-HEX", both.out).out, "\xC3\xA9" + grin);
    // Illegal CP950 input stops the conversion: a pair without a character.
    EXPECT_EQ(convert("UTF-8", "CP950-ICV", "\xA3\xFE").error, EILSEQ);
}

} // namespace
