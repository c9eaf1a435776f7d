// icvconv --guess: the encoding it recommends for each kind of file and
// why, the codes the variants disagree on, inputs that cannot be read, and
// a file read in pieces reported as it is whole.
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "subprocess.h"

namespace {

using fwtest::run;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

fwtest::run_result guess(const std::vector<std::string> &files) {
    std::vector<std::string> args{FW_ICVCONV, "--guess", "--module-dir=" FW_MODULE_DIR};
    args.insert(args.end(), files.begin(), files.end());
    return run(args);
}

struct guess_case {
    const char *name;
    std::string text;
    const char *recommended; // the start of the recommendation line
};

TEST(Guess, RecommendsOneEncodingWithItsReason) {
    const guess_case cases[] = {
        // The euro and the first user-defined code: CP950's own characters.
        {"cp950", "A\xA3\xE1\xFA\x40\n",
         "recommended: CP950: it uses 1 code (1 time, such as FA40) "
         "of the user-defined block FA40-FEFE"},
        // Codes of the Hong Kong rows, one of them read as two code points.
        {"hong_kong", "\xA4\xA4\x87\x40\x88\x62\x8D\xD8\xA4\xE5\x88\x62\n",
         "recommended: BIG5-HKSCS: it uses 3 codes (4 times, such as 8740) of the Hong Kong rows"},
        {"big5", "A\xA4\x40\xA4\xA4\xA1\x45\n",
         "recommended: BIG5: every code in it is a BIG5 code"},
        {"utf8", "\xE4\xB8\xAD\xE6\x96\x87 text\n", "recommended: UTF-8: it is well-formed UTF-8"},
        {"utf8_cut", "\xE4\xB8\xAD\xE6\x96\x87 \xE6\x96\x87\xE6\x96",
         "recommended: UTF-8: it is well-formed UTF-8 but for its last character"},
        {"ascii", "plain text\n", "recommended: ASCII: no byte is above 0x7F"},
        // 8140 is CP950's alone, in a row BIG5-HKSCS leaves empty.
        {"cp950_only", "\x81\x40\xA4\x40", "recommended: CP950: the only variant"},
        {"broken", std::string("\x80\x81\xFF", 3),
         "recommended: CP950: no variant reads it without an error"},
    };
    fwtest::temp_dir dir;
    for (const guess_case &c : cases) {
        fwtest::write_file(dir.file(c.name), c.text);
        const auto r = guess({dir.file(c.name)});
        EXPECT_TRUE(contains(r.out, std::string("  ") + c.recommended)) << c.name << ":\n" << r.out;
        EXPECT_EQ(r.exit_status, std::string(c.name) == "broken" ? 1 : 0) << c.name << r.err;
    }
}

// Python's own Hong Kong test text, where the system has it.
TEST(Guess, RecommendsBig5HkscsForPythonsHongKongText) {
    const char *const path = "/usr/lib/python3.11/test/cjkencodings/big5hkscs.txt";
    struct stat st = {};
    if (stat(path, &st) != 0) {
        GTEST_SKIP() << path << " is not installed (libpython3.11-testsuite)";
    }
    const auto r = guess({path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "  recommended: BIG5-HKSCS: ")) << r.out;
}

TEST(Guess, ShowsEachVariantsReadingOfTheCodesTheyDisagreeOn) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), "A\xA3\xE1\xFA\x40\xA3\xE1\x88\x62");
    const auto r = guess({dir.file("in")});
    EXPECT_TRUE(contains(r.out, "  BIG5        4 illegal units, the first at byte offset 1; "))
        << r.out;
    EXPECT_TRUE(contains(r.out, "  CP950       no illegal input; 4 characters decoded "
                                "differently from the others\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "  UTF-8       not valid, from byte offset 1\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  read differently: 3 codes\n"
                                "    A3E1 (2 times, the first at byte offset 1): BIG5 illegal, "
                                "CP950 U+20AC, BIG5-HKSCS U+20AC\n"
                                "    FA40 (1 time, the first at byte offset 3): BIG5 illegal, "
                                "CP950 U+E000 (private use), BIG5-HKSCS U+20547\n"
                                "    8862 (1 time, the first at byte offset 7): BIG5 illegal, "
                                "CP950 U+F325 (private use), BIG5-HKSCS U+00CA U+0304\n"
                                "  decodes without an error as: CP950, BIG5-HKSCS\n"))
        << r.out;
}

// A directory or a missing file is reported in its place; the files around
// it are reported all the same, and the run fails.
TEST(Guess, AnInputThatCannotBeReadIsReportedAndTheOthersGoOn) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("a"), "A\xA4\x40\n");
    fwtest::write_file(dir.file("b"), "\xE4\xB8\xAD\n");
    ::mkdir(dir.file("sub").c_str(), 0700);
    const auto r = guess({dir.file("a"), dir.file("sub"), dir.file("none"), dir.file("b")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(contains(r.out, dir.file("a") + ":\n")) << r.out;
    EXPECT_TRUE(contains(r.out, dir.file("b") + ":\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  recommended: UTF-8")) << r.out;
    EXPECT_TRUE(contains(r.err, "icvconv: " + dir.file("sub") + ": Is a directory\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "icvconv: " + dir.file("none") + ": No such file or directory\n"))
        << r.err;
    EXPECT_FALSE(contains(r.out, dir.file("sub"))) << r.out;
}

// The report reads its input a megabyte at a time: codes across that
// boundary, and variants that part just before it, are counted as in a
// small file; a lead byte at the very end is one illegal unit.
TEST(Guess, AFileReadInPiecesIsReportedAsAWhole) {
    constexpr std::size_t PIECE = 1 << 20;
    fwtest::temp_dir dir;
    for (const std::size_t at : {std::size_t{1}, PIECE - 2, PIECE - 1, PIECE}) {
        fwtest::write_file(dir.file("in"), std::string(at, 'x') + "\xFA\x40\x87\x40\xA4");
        const auto r = guess({dir.file("in")});
        const auto offset = [at](std::size_t k) { return std::to_string(at + k); };
        for (const std::string &line : {
                 "  BIG5        3 illegal units, the first at byte offset " + offset(0) +
                     "; 2 characters decoded differently from the others\n",
                 "  CP950       1 illegal unit, the first at byte offset " + offset(4) +
                     "; 2 characters decoded differently from the others\n",
                 "  read differently: 2 codes\n    FA40 (1 time, the first at byte offset " +
                     offset(0) + "): ",
                 "    8740 (1 time, the first at byte offset " + offset(2) + "): ",
             }) {
            EXPECT_TRUE(contains(r.out, line)) << "at " << at << ":\n" << r.out;
        }
    }
}

} // namespace
