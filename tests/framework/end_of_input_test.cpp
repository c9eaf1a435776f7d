// The true end of the input: a character cut off there is illegal input
// under the illegal-input policy wherever the end is known (icvconv at the
// end of each file, the converter's finish, the one-shot call), so that
// truncated text comes back byte for byte through escapes.
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "icv/converter.hpp"
#include "icv/framework.h"
#include "subprocess.h"

namespace {

using fwtest::run;

std::vector<std::string> icvconv(std::vector<std::string> args) {
    args.insert(args.begin(), {FW_ICVCONV, "--module-dir=" FW_MODULE_DIR, "-s"});
    return args;
}

struct cut_case {
    const char *from;
    const char *to;
    std::string in;
    const char *policy;
    std::string out;
    int exit_status;
};

// Every reader that can be cut, under every policy.
TEST(EndOfInput, ACutCharacterIsIllegalInputUnderEveryPolicy) {
    const std::string ucs2_cut("\x00\x61\x00", 3);
    const cut_case cases[] = {
        {"UTF-8", "BIG5", "ab\xE9", "--illegal=hex", "abIL--E9", 0},
        {"UTF-8", "BIG5", "ab\xF0\x9F\x98", "--illegal=hex", "abIL--F0IL--9FIL--98", 0},
        {"UTF-8", "BIG5", "ab\xE9", "--illegal=subst", "ab?", 0},
        {"UTF-8", "BIG5", "ab\xE9", "--illegal=discard", "ab", 0},
        {"UTF-8", "BIG5", "ab\xE9", "--illegal=stop", "ab", 1},
        {"UTF-8", "BIG5//IGNORE", "ab\xE9", "-v", "ab", 1},
        {"UTF-8", "BIG5", "ab\xE9", "-c", "ab", 0},
        {"UTF-8", "CP950", "\xE4\xB8", "--illegal=hex", "IL--E4IL--B8", 0},
        {"UTF-8", "BIG5-HKSCS", "\xC3\x8A\xCC", "--illegal=hex", "\x88\x66IL--CC", 0},
        {"CP950", "UTF-8", "a\xA4", "--illegal=hex", "aIL--A4", 0},
        {"CP950", "UCS-2BE", "a\xA4", "--illegal=hex",
         std::string("\x00\x61\x00I\x00L\x00-\x00-\x00\x41\x00\x34", 14), 0},
        {"BIG5", "UTF-8", "a\xA4", "--illegal=subst", "a?", 0},
        {"BIG5", "UCS-2BE", "a\xA4", "--illegal=subst", std::string("\x00\x61\x00?", 4), 0},
        {"BIG5-HKSCS", "UTF-8", "a\x88", "--illegal=hex", "aIL--88", 0},
        {"UCS-2BE", "BIG5", ucs2_cut, "--illegal=hex", "aIL--00", 0},
        {"UCS-2BE", "CP950", ucs2_cut, "--illegal=subst", "a?", 0},
    };
    fwtest::temp_dir dir;
    for (const cut_case &c : cases) {
        fwtest::write_file(dir.file("in"), c.in);
        for (const char *chunk : {"--chunk-size=1", "--chunk-size=65536"}) {
            const auto r =
                run(icvconv({"-f", c.from, "-t", c.to, c.policy, chunk, dir.file("in")}));
            const std::string name = std::string(c.from) + " -> " + c.to + " " + c.policy;
            EXPECT_EQ(r.exit_status, c.exit_status) << name << ": " << r.err;
            EXPECT_TRUE(r.out == c.out) << name << ": " << r.out;
            if (c.exit_status == 1 && std::string(c.policy) == "--illegal=stop") {
                EXPECT_NE(r.err.find("incomplete character at end of input"), std::string::npos)
                    << name << ": " << r.err;
            }
        }
    }
    // //IGNORE names where the cut character was.
    fwtest::write_file(dir.file("in"), "ab\xE9");
    const auto ignored = run(icvconv({"-f", "UTF-8", "-t", "BIG5//IGNORE", dir.file("in")}));
    EXPECT_NE(ignored.err.find("illegal input was omitted, the first at byte offset 2"),
              std::string::npos)
        << ignored.err;
}

// The converter's whole-input call knows the end as icvconv does; a stream
// fed in pieces keeps the cut character until finish.
TEST(EndOfInput, TheConverterAppliesThePolicyAtFinish) {
    icv::converter hex("BIG5", "UTF-8", CONV_ILLEGAL_REPLACE_HEX, FW_MODULE_DIR);
    EXPECT_EQ(hex.convert("ab\xE9\xA4"), "abIL--E9IL--A4");
    EXPECT_EQ(hex.offset(), 4u);
    std::string out;
    hex.reset();
    hex.feed("a\xE4", out);
    hex.feed("\xB8", out);
    EXPECT_EQ(out, "a");
    hex.finish(out);
    EXPECT_EQ(out, "aIL--E4IL--B8");
    icv::converter stop("BIG5", "UTF-8", 0, FW_MODULE_DIR);
    try {
        stop.convert("ab\xE9");
        FAIL() << "no error";
    } catch (const icv::conversion_error &e) {
        EXPECT_EQ(e.error(), EINVAL);
        EXPECT_EQ(e.offset(), 2u);
    }
}

// The one-shot call of libicv: a cut tail is "?" under ICONVSTR_ILLEGAL_SUBST
// and EINVAL without it, for every reader.
TEST(EndOfInput, TheOneShotCallTakesACutTailAsIllegalInput) {
    const struct {
        const char *from;
        const char *to;
        std::string in;
        std::string replaced;
    } cases[] = {
        {"UTF-8", "BIG5", "ab\xE9", "ab?"},
        {"UTF-8", "CP950", "ab\xE9", "ab?"},
        {"UTF-8", "BIG5-HKSCS", "ab\xE9", "ab?"},
        {"BIG5", "UTF-8", "a\xA4", "a?"},
        {"CP950", "UTF-8", "a\xA4", "a?"},
        {"BIG5-HKSCS", "UTF-8", "a\xA4", "a?"},
        {"UCS-2BE", "BIG5", std::string("\x00\x61\x00", 3), "a?"},
    };
    for (const auto &c : cases) {
        for (const int flags : {0, ICONVSTR_ILLEGAL_SUBST}) {
            char out[16];
            std::size_t in_left = c.in.size();
            std::size_t room = sizeof out;
            errno = 0;
            const std::size_t r = icv_iconvstr_dir(c.to, c.from, c.in.data(), &in_left, out, &room,
                                                   flags, FW_MODULE_DIR);
            const std::string written(out, sizeof out - room);
            if (flags == 0) {
                EXPECT_EQ(r, static_cast<std::size_t>(-1)) << c.from;
                EXPECT_EQ(errno, EINVAL) << c.from;
                EXPECT_NE(in_left, 0u) << c.from;
            } else {
                EXPECT_EQ(r, 0u) << c.from;
                EXPECT_EQ(written, c.replaced) << c.from;
                EXPECT_EQ(in_left, 0u) << c.from;
            }
        }
    }
}

// Text of characters each variant has, lacks or joins (Ê and a macron), with
// bytes that are no UTF-8, cut at a random length.
std::string truncated_text(std::mt19937 &rng) {
    static const char *const PIECES[] = {
        "a",
        "Z",
        " ",
        "\n",
        "\xE4\xB8\xAD",
        "\xE6\x96\x87",
        "\xC3\xA9",
        "\xC3\x8A",
        "\xCC\x84",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xEF\xBF\xBF",
        "\xF0\xA0\x95\x87",
        "\xE9",
        "\xA4\x40",
        "\x80",
        "\xFF",
        "\xED\xA0\x80",
    };
    constexpr std::size_t COUNT = sizeof PIECES / sizeof PIECES[0];
    std::string text;
    const std::size_t pieces = 1 + rng() % 12;
    for (std::size_t i = 0; i < pieces; ++i) {
        text += PIECES[rng() % COUNT];
    }
    return text.substr(0, 1 + rng() % text.size());
}

// Each file is a stream of its own, so the files' conversions, one after
// the other, come back as the files one after the other.
TEST(EndOfInput, TruncatedTextComesBackThroughEscapesWhateverTheChunkSize) {
    std::mt19937 rng(29);
    fwtest::temp_dir dir;
    std::vector<std::string> files;
    std::string all;
    for (int i = 0; i < 300; ++i) {
        const std::string text = truncated_text(rng);
        files.push_back(dir.file("in" + std::to_string(i)));
        fwtest::write_file(files.back(), text);
        all += text;
    }
    for (const char *variant : {"BIG5", "CP950", "BIG5-HKSCS"}) {
        for (const char *chunk : {"1", "2", "3", "7", "65536"}) {
            const std::string chunk_size = std::string("--chunk-size=") + chunk;
            auto forward_args =
                icvconv({"-f", "UTF-8", "-t", variant, "--illegal=hex", "--non-identical=hex",
                         chunk_size, "-o", dir.file("escaped")});
            forward_args.insert(forward_args.end(), files.begin(), files.end());
            const auto forward = run(forward_args);
            ASSERT_EQ(forward.exit_status, 0) << variant << " " << chunk << ": " << forward.err;
            const auto back = run(icvconv({"-f", variant, "-t", "UTF-8", "--restore-hex=all",
                                           chunk_size, dir.file("escaped")}));
            EXPECT_EQ(back.exit_status, 0) << variant << " " << chunk << ": " << back.err;
            EXPECT_TRUE(back.out == all) << variant << " chunk " << chunk;
        }
    }
}

} // namespace
