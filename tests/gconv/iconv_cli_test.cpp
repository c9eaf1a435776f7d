// The host's iconv(1) converting through the gconv module: GCONV_PATH names
// the build tree's gconv directory, and every output is compared with the
// module UCS-2BE%BIG5.so given the same text as UCS-2BE.
#include "gconv_support.h"
#include "subprocess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gconvtest;

struct cli_result {
    int status;
    std::string out;
    std::string err;
};

cli_result host_iconv(const std::vector<std::string> &args, const std::string &input) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), input);
    std::vector<std::string> argv{"/usr/bin/iconv"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(dir.file("in"));
    fwtest::run_options opts;
    opts.env = {"GCONV_PATH=" GCONV_DIR, GCONV_TEST_PRELOAD, "ASAN_OPTIONS=detect_leaks=0"};
    const fwtest::run_result r = fwtest::run(argv, opts);
    return {r.exit_status, r.out, r.err};
}

// The same text as each source glibc reads.
struct source_form {
    const char *name;
    std::string (*encode)(const std::vector<uint16_t> &);
};
const source_form SOURCES[] = {{"UCS-2BE", to_ucs2be}, {"UTF-8", to_utf8}, {"UTF-16", to_utf16}};

const char *const NAMES[] = {"BIG5-ICV", "BIG5-ICV-NIHEX", "BIG5-ICV-ILHEX", "BIG5-ICV-HEX"};
const char *const SUFFIXES[] = {"", "//TRANSLIT", "//IGNORE", "//TRANSLIT//IGNORE"};

TEST(GconvCli, EverySourceNameAndSuffixGivesTheModulesBytes) {
    const std::vector<uint16_t> text = make_text(6000, WITH_LACKING | WITH_BOMS, 7);
    for (const char *name : NAMES) {
        for (const char *suffix : SUFFIXES) {
            const std::string tocode = std::string(name) + suffix;
            const reference_result want = module_convert(to_ucs2be(text), module_flags(tocode));
            ASSERT_EQ(want.error, 0) << tocode;
            for (const source_form &source : SOURCES) {
                SCOPED_TRACE(std::string(source.name) + " -> " + tocode);
                const cli_result got =
                    host_iconv({"-f", source.name, "-t", tocode}, source.encode(text));
                EXPECT_EQ(first_difference(got.out, want.out), "");
                // //IGNORE reports what it dropped, as glibc's own modules do.
                const bool dropped = std::string(suffix) == "//IGNORE" && want.count != 0;
                EXPECT_EQ(got.status, dropped ? 1 : 0) << got.err;
            }
        }
    }
}

// The sample from UCS-2BE, and from UTF-8, UTF-16LE and GB18030 (a glibc
// module of its own ahead of this one) as glibc's own steps write them.
TEST(GconvCli, SampleFromEverySourceEqualsTheModule) {
    const std::string sample = sample_text();
    ASSERT_FALSE(sample.empty());
    const reference_result want = module_convert(sample, 0);
    for (const char *from : {"UCS-2BE", "UTF-8", "UTF-16LE", "GB18030"}) {
        const std::string input = std::string(from) == "UCS-2BE"
                                      ? sample
                                      : host_iconv({"-f", "UCS-2BE", "-t", from}, sample).out;
        const cli_result got = host_iconv({"-f", from, "-t", "BIG5-ICV"}, input);
        EXPECT_EQ(got.status, 0) << from << ": " << got.err;
        EXPECT_EQ(first_difference(got.out, want.out), "") << from;
    }
}

// Lone surrogates reach the step only from glibc's UCS-4 decoder.
TEST(GconvCli, IllegalInputUnderEveryNameAndSuffix) {
    const std::vector<uint16_t> text = make_text(3000, WITH_LACKING | WITH_ILLEGAL, 11);
    const std::string input = to_ucs4(text);
    for (const char *name : NAMES) {
        for (const char *suffix : SUFFIXES) {
            const std::string tocode = std::string(name) + suffix;
            SCOPED_TRACE(tocode);
            const reference_result want = module_convert(to_ucs2be(text), module_flags(tocode));
            const cli_result got = host_iconv({"-f", "UCS-4", "-t", tocode}, input);
            EXPECT_EQ(first_difference(got.out, want.out), "");
            if (want.error == EILSEQ) {
                EXPECT_EQ(got.status, 1);
                EXPECT_EQ(got.err, "/usr/bin/iconv: illegal input sequence at position " +
                                       std::to_string(want.consumed * 2) + "\n");
            } else if (std::string(suffix).find("//IGNORE") != std::string::npos) {
                EXPECT_EQ(got.status, 1); // the dropped input is reported at the end
            } else {
                EXPECT_EQ(got.status, 0) << got.err;
            }
        }
    }
}

// Back from BIG5-ICV: into UTF-8 (glibc's builtin step after the module's),
// into GB18030 (a glibc module after it) and into UCS-2BE (the module's step
// alone), the text comes back; what BIG5 lacks comes back too under the names
// that restore its escapes, and as "?" under the others.
TEST(GconvCli, BackFromBig5IcvTheTextComesBack) {
    const std::vector<uint16_t> text = make_text(4000, WITH_LACKING, 29);
    std::vector<uint16_t> replaced = text;
    for (uint16_t &u : replaced) {
        if (module_convert(to_ucs2be({u}), 0).count != 0) {
            u = '?';
        }
    }
    for (const char *name : NAMES) {
        const std::string big5 = host_iconv({"-f", "UTF-8", "-t", name}, to_utf8(text)).out;
        const bool restores = std::string(name).find("HEX") != std::string::npos &&
                              std::string(name) != "BIG5-ICV-ILHEX";
        const std::vector<uint16_t> &expected = restores ? text : replaced;
        for (const char *to : {"UTF-8", "GB18030", "UCS-2BE"}) {
            SCOPED_TRACE(std::string(name) + " -> " + to);
            const std::string want =
                std::string(to) == "UCS-2BE"
                    ? to_ucs2be(expected)
                    : host_iconv({"-f", "UCS-2BE", "-t", to}, to_ucs2be(expected)).out;
            const cli_result got = host_iconv({"-f", name, "-t", to}, big5);
            EXPECT_EQ(got.status, 0) << got.err;
            EXPECT_EQ(first_difference(got.out, want), "");
        }
    }
}

// BIG5 with escapes whole, cut and lone, and illegal bytes, read into
// UCS-2BE: the bytes of the module BIG5%UCS-2BE.so with the name's flags.
TEST(GconvCli, ReadingIntoUcs2beGivesTheDecodingModulesBytes) {
    const char *const pieces[] = {"ab ",
                                  "\xA4\xA4",
                                  "NI--00NI--E9",
                                  "IL--41",
                                  "NI--4",
                                  "NI-",
                                  "IL--D8IL--3DIL--DEIL--00",
                                  "\x80",
                                  "\xA4x",
                                  "\n"};
    std::string in;
    uint32_t seed = 5;
    while (in.size() < 3000) {
        seed = seed * 1103515245u + 12345u;
        in += pieces[(seed >> 8) % std::size(pieces)];
    }
    // glibc takes //IGNORE from the target's name only.
    const struct {
        const char *from;
        const char *to;
        int flags;
    } cases[] = {
        {"BIG5-ICV", "UCS-2BE//IGNORE", CONV_ILLEGAL_DISCARD},
        {"BIG5-ICV-NIHEX", "UCS-2BE//IGNORE", CONV_ILLEGAL_DISCARD | CONV_NON_ID_RESTORE_HEX},
        {"BIG5-ICV-ILHEX", "UCS-2BE//IGNORE", CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_RESTORE_HEX},
        {"BIG5-ICV-HEX", "UCS-2BE//IGNORE",
         CONV_ILLEGAL_DISCARD | CONV_NON_ID_RESTORE_HEX | CONV_ILLEGAL_RESTORE_HEX},
        {"BIG5-ICV-HEX", "UCS-2BE", CONV_NON_ID_RESTORE_HEX | CONV_ILLEGAL_RESTORE_HEX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const reference_result want = decode_convert(in, c.flags);
        const cli_result got = host_iconv({"-f", c.from, "-t", c.to}, in);
        EXPECT_EQ(first_difference(got.out, want.out), "");
        EXPECT_EQ(got.status, 1); // illegal input: an error, or reported once dropped
    }
}

TEST(GconvCli, IllegalBig5IsIconvsErrorOrDroppedUnderC) {
    const std::string in = "ab\xA4\xA4\x80"
                           "cd";
    const cli_result stopped = host_iconv({"-f", "BIG5-ICV", "-t", "UTF-8"}, in);
    EXPECT_EQ(stopped.out, "ab\xE4\xB8\xAD");
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.err, "/usr/bin/iconv: illegal input sequence at position 4\n");
    const cli_result dropped = host_iconv({"-c", "-f", "BIG5-ICV", "-t", "UTF-8"}, in);
    EXPECT_EQ(dropped.out, "ab\xE4\xB8\xAD"
                           "cd");
}

// glibc's own UCS-2 decoder refuses a surrogate before the module's step
// sees it, at the position where the module stops.
TEST(GconvCli, SurrogateStopsWhereTheModuleStops) {
    const std::string input("\0a\0b\xD8\x00\0c", 8);
    const reference_result want = module_convert(input, 0);
    const cli_result got = host_iconv({"-f", "UCS-2BE", "-t", "BIG5-ICV"}, input);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "/usr/bin/iconv: illegal input sequence at position 4\n");
    EXPECT_EQ(want.consumed, 4u);
}

// A character beyond the BMP is one character BIG5 lacks, whose escapes
// show its UTF-16BE bytes and come back as the character.
TEST(GconvCli, CharacterBeyondTheBmpIsACharacterBig5Lacks) {
    const std::string utf8 = "a\xF0\x9F\x98\x80"
                             "b\n";
    const cli_result translit = host_iconv({"-f", "UTF-8", "-t", "BIG5-ICV//TRANSLIT"}, utf8);
    EXPECT_EQ(translit.out, "a?b\n");
    EXPECT_EQ(translit.status, 0) << translit.err;
    const cli_result hex = host_iconv({"-f", "UTF-8", "-t", "BIG5-ICV-NIHEX"}, utf8);
    EXPECT_EQ(hex.out, "aNI--D8NI--3DNI--DENI--00b\n");
    EXPECT_EQ(hex.status, 0) << hex.err;
    for (const char *to : {"UTF-8", "UTF-16LE"}) {
        const std::string want = host_iconv({"-f", "UTF-8", "-t", to}, utf8).out;
        EXPECT_EQ(host_iconv({"-f", "BIG5-ICV-NIHEX", "-t", to}, hex.out).out, want) << to;
    }
}

// //IGNORE through iconv(1): glibc's iconv(1) stops at the first call that
// reports what it dropped, as it does with glibc's own BIG5//IGNORE, and
// only -c goes on to the end.
TEST(GconvCli, IgnoreStopsIconvUnlessC) {
    std::vector<uint16_t> text(20000, 'x');
    text[10] = 0x00E9; // BIG5 lacks it, and glibc's BIG5 too
    const std::string utf8 = to_utf8(text);
    const std::string all = module_convert(to_ucs2be(text), module_flags("BIG5-ICV//IGNORE")).out;
    const cli_result stopped = host_iconv({"-f", "UTF-8", "-t", "BIG5-ICV//IGNORE"}, utf8);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_LT(stopped.out.size(), all.size());
    EXPECT_EQ(stopped.out, all.substr(0, stopped.out.size()));
    const cli_result glibc = host_iconv({"-f", "UTF-8", "-t", "BIG5//IGNORE"}, utf8);
    EXPECT_EQ(stopped.out.size(), glibc.out.size());
    const cli_result c = host_iconv({"-c", "-f", "UTF-8", "-t", "BIG5-ICV//IGNORE"}, utf8);
    EXPECT_EQ(first_difference(c.out, all), "");
}

TEST(GconvCli, IncompleteInputIsReported) {
    const cli_result got = host_iconv({"-f", "UCS-2BE", "-t", "BIG5-ICV"}, std::string("\0a\0", 3));
    EXPECT_EQ(got.out, "a");
    EXPECT_EQ(got.status, 1);
    EXPECT_NE(got.err.find("incomplete character or shift sequence at end of buffer"),
              std::string::npos)
        << got.err;
}

// A name that reaches the module through a configuration but that it does
// not serve makes the conversion fail to open, as an unknown one does.
TEST(GconvCli, NameTheModuleDoesNotServeFailsToOpen) {
    fwtest::temp_dir config;
    fwtest::write_file(config.file("gconv-modules"),
                       "module INTERNAL BIG5-ICV-BOGUS// " GCONV_DIR "/BIG5-ICV 1\n");
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), "a");
    fwtest::run_options opts;
    opts.env = {"GCONV_PATH=" + config.path(), GCONV_TEST_PRELOAD, "ASAN_OPTIONS=detect_leaks=0"};
    const fwtest::run_result got = fwtest::run(
        {"/usr/bin/iconv", "-f", "UTF-8", "-t", "BIG5-ICV-BOGUS", dir.file("in")}, opts);
    EXPECT_EQ(got.exit_status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find("failed to start conversion processing"), std::string::npos) << got.err;
}

} // namespace
