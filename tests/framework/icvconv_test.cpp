// icvconv as a user runs it: its output against the C API converting the
// same input in one call, for every policy and chunk size; its errors, exit
// status and the output files it leaves (none when it fails); its options.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "icv/framework.h"
#include "sample_text.h"
#include "subprocess.h"

namespace {

using fwtest::run;
using fwtest::run_options;

// The program and the module directory go in front, so a case's own options, including a second
// --module-dir, follow them on the command line. The vector is taken by value, which lets the
// caller pass a braced list and get it back extended for run.
std::vector<std::string> icvconv(std::vector<std::string> args) {
    args.insert(args.begin(), {FW_ICVCONV, "--module-dir=" FW_MODULE_DIR});
    return args;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// --- output identical to the one-call conversion -------------------------

struct policy {
    // Also becomes the last part of the generated test name, so GoogleTest needs it to be unique
    // within its suite and made of letters, digits and underscores.
    const char *name;
    std::vector<std::string> args;
    // The C API counterpart of args, given to the one-call conversion. The two must be changed
    // together, as the expected output comes from these flags and not from a stored result.
    int flags;
    // Which kinds of special content the generated input holds. A policy that stops at illegal
    // input gets through the whole text only with LEGAL.
    unsigned features;
    bool reported = true; // replaced characters get the line with their count
    // The //IGNORE rows set 1 because icvconv then fails on purpose after omitting something,
    // although the one-call conversion with the same flags succeeds.
    int exit_status = -1; // -1: 0 when the one-call conversion succeeds, else 1
};

// GoogleTest finds this overload through the argument's namespace and prints the policy's name in
// its messages instead of a dump of the struct's bytes.
void PrintTo(const policy &p, std::ostream *os) {
    *os << p.name;
}

class IcvconvPolicy : public ::testing::TestWithParam<policy> {};

// The reference is made once from the whole input, then icvconv converts the same file with six
// chunk sizes. Since the expected bytes do not depend on the chunk, a character or escape lost or
// doubled at a boundary shows up as a difference from the reference.
TEST_P(IcvconvPolicy, OutputIsTheOneCallConversionForEveryChunkSize) {
    const policy &p = GetParam();
    fwtest::temp_dir dir;
    const std::string in = fwtest::make_ucs2be_text(60000, p.features, 7);
    fwtest::write_file(dir.file("in"), in);
    const auto reference = fwtest::convert_in_one_call(in, p.flags);
    // The odd sizes cut the two-byte units in half, so a piece of a character must be carried to
    // the next chunk. With 1 that happens in each character; with 3 a boundary falls inside every
    // second unit it meets.
    for (const char *chunk : {"1", "2", "3", "5", "4096", "65536"}) {
        auto args = icvconv(p.args);
        args.push_back(std::string("--chunk-size=") + chunk);
        args.push_back(dir.file("in"));
        const auto r = run(args);
        // Read from the left: an explicit status wins, otherwise the one-call result decides.
        // StopsAtIllegalInput therefore expects 1 when the reference stopped with an error, and
        // its output up to that point must still match.
        const int status = p.exit_status >= 0 ? p.exit_status : reference.error == 0 ? 0 : 1;
        EXPECT_EQ(r.exit_status, status) << "chunk " << chunk << r.err;
        // Comparing inside EXPECT_TRUE keeps a failure down to the two sizes, where EXPECT_EQ
        // would print both binary texts in full.
        EXPECT_TRUE(r.out == reference.out) << "chunk " << chunk << ": " << r.out.size()
                                            << " bytes, expected " << reference.out.size();
        // The text searched for ends at "character", so it fits the singular and the plural: a
        // count of 2 looks for "icvconv: 2 character" and finds it in "2 characters". After a
        // conversion error, or when nothing was replaced, standard error is left unchecked unless
        // the policy must be silent.
        if (reference.error == 0 && reference.count > 0 && p.reported) {
            const std::string count = "icvconv: " + std::to_string(reference.count) + " character";
            EXPECT_TRUE(contains(r.err, count)) << "chunk " << chunk << ": " << r.err;
        } else if (!p.reported) {
            EXPECT_EQ(r.err, "") << "chunk " << chunk;
        }
    }
}

constexpr unsigned ALL =
    fwtest::WITH_NON_IDENTICAL | fwtest::WITH_ILLEGAL | fwtest::WITH_ESCAPES | fwtest::WITH_BOMS;
// Clears the one illegal-input bit and keeps the rest, for the policies that give no option for
// illegal input and would otherwise stop at the first such unit.
constexpr unsigned LEGAL = ALL & ~fwtest::WITH_ILLEGAL;
constexpr int RESTORE_ALL = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

// Default and StopsAtIllegalInput share flags of 0 and differ only in the input.
// IgnoreSuffixLegalInput can leave out the illegal-input flag because its text has none, and it
// also shows that the suffix is read in lower case. Where -c is given, reported is false, which
// turns the count check into a demand for an empty standard error.
INSTANTIATE_TEST_SUITE_P(
    Policies, IcvconvPolicy,
    ::testing::Values(
        policy{"Default", {}, 0, LEGAL}, policy{"StopsAtIllegalInput", {}, 0, ALL},
        policy{"DashC", {"-c"}, CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD, ALL, false},
        policy{"IgnoreSuffix",
               {"-t", "BIG5//IGNORE"},
               CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD,
               ALL,
               true,
               1},
        policy{"IgnoreSuffixRestoringEscapes",
               {"-t", "BIG5//IGNORE", "--restore-hex=all"},
               CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD | RESTORE_ALL,
               ALL,
               true,
               1},
        policy{
            "IgnoreSuffixLegalInput", {"-t", "big5//ignore"}, CONV_NON_ID_DISCARD, LEGAL, true, 1},
        policy{"TranslitSuffix", {"-t", "BIG5//TRANSLIT"}, CONV_NON_ID_TRANSLIT, LEGAL},
        policy{"Subst", {"--illegal=subst"}, CONV_ILLEGAL_SUBST, ALL},
        policy{"HexBoth",
               {"--illegal=hex", "--non-identical=hex"},
               CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX,
               ALL},
        policy{"RestoreAll",
               {"--illegal=hex", "--restore-hex=all"},
               CONV_ILLEGAL_REPLACE_HEX | RESTORE_ALL,
               ALL},
        policy{"RestoreIllegalDiscardNonId",
               {"--non-identical=discard", "--restore-hex=illegal", "-c"},
               CONV_NON_ID_DISCARD | CONV_ILLEGAL_RESTORE_HEX | CONV_ILLEGAL_DISCARD,
               ALL,
               false},
        policy{"Translit", {"--non-identical=translit"}, CONV_NON_ID_TRANSLIT, LEGAL}),
    [](const auto &info) { return std::string(info.param.name); });

// UTF-16BE stands in for UCS-2BE on the host's side: the two encode a character of the Basic
// Multilingual Plane in the same two bytes and differ only over surrogates.
TEST(Icvconv, ConvertsTheSampleAsTheHostsIconvDoes) {
    if (access("/usr/bin/iconv", X_OK) != 0) {
        GTEST_SKIP() << "no host iconv to compare with";
    }
    fwtest::temp_dir dir;
    const auto mine = run(icvconv({FW_SAMPLE}));
    run_options to_file;
    to_file.stdout_path = dir.file("host");
    run({"/usr/bin/iconv", "-f", "UTF-16BE", "-t", "BIG5", FW_SAMPLE}, to_file);
    ASSERT_EQ(mine.exit_status, 0) << mine.err;
    EXPECT_EQ(mine.out, fwtest::read_file(dir.file("host")));
    // Pins the result to the sample itself. Without it, two empty outputs would compare equal and
    // pass.
    EXPECT_EQ(mine.out.size(), 817u);
}

// --- failures: message, exit status 1, no partial output file ------------

struct failure {
    const char *name;
    std::vector<std::string> args; // @DIR@ stands for the test's directory
    // Looked for anywhere in standard error, after the same @DIR@ replacement as the arguments, so
    // it may name a file in the test's directory.
    const char *message;
    bool to_full_device = false; // standard output is /dev/full
    // Passed on to run as it is; -1 is for the cases that need no limit.
    long file_size_limit = -1;
};

void PrintTo(const failure &f, std::ostream *os) {
    *os << f.name;
}

class IcvconvFailure : public ::testing::TestWithParam<failure> {};

// Each case runs against the same four files and must fail with status 1, its own message and an
// unchanged directory. Checking the list of names as well as the old contents of out.big5 covers
// both a temporary file left behind and a target touched too early.
TEST_P(IcvconvFailure, ReportsAndLeavesNoOutputFile) {
    const failure &f = GetParam();
    fwtest::temp_dir dir;
    std::string good = fwtest::make_ucs2be_text(200000, fwtest::WITH_NON_IDENTICAL);
    // D800 is a lone high surrogate, which is no UCS-2 character. It is put in at the even offset
    // 1234, on a character boundary, so that it is read as one unit and reported at exactly that
    // offset. The explicit length of 2 is needed because the literal holds a zero byte, which
    // would otherwise end the string.
    std::string bad = good.substr(0, 1234) + std::string("\xD8\x00", 2) + good.substr(1234, 100);
    fwtest::write_file(dir.file("good.ucs2be"), good);
    fwtest::write_file(dir.file("bad.ucs2be"), bad);
    // An odd length: 1234 bytes make 617 whole characters and byte 1234 is the first half of
    // another. That is why TruncatedFile expects the same offset as IllegalInput but a different
    // message.
    fwtest::write_file(dir.file("cut.ucs2be"), good.substr(0, 1235));
    fwtest::write_file(dir.file("out.big5"), "previous contents\n");
    // Taken after the input files and the old target are written, so that any name which differs
    // later comes from icvconv.
    const auto before = dir.entries();

    const auto in_dir = [&](std::string text) {
        // Replaces the first @DIR@ only, which is enough while a string names one path. The 5 is
        // the length of the placeholder.
        if (const auto at = text.find("@DIR@"); at != std::string::npos) {
            text.replace(at, 5, dir.path());
        }
        return text;
    };
    std::vector<std::string> args;
    for (const std::string &arg : f.args) {
        args.push_back(in_dir(arg));
    }
    run_options opts;
    if (f.to_full_device) {
        opts.stdout_path = "/dev/full";
    }
    opts.file_size_limit = f.file_size_limit;
    const auto r = run(icvconv(args), opts);

    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(contains(r.err, in_dir(f.message))) << r.err;
    // The message must begin standard error, with nothing printed ahead of the program's name.
    EXPECT_EQ(r.err.rfind("icvconv: ", 0), 0u) << r.err;
    EXPECT_EQ(dir.entries(), before) << "a temporary or partial file was left";
    EXPECT_EQ(fwtest::read_file(dir.file("out.big5")), "previous contents\n");
    struct stat st = {};
    // One case writes to /dev/full through -o. A finished temporary file renamed over that path
    // would leave a regular file there, which this check would notice in a run with the rights to
    // do it.
    EXPECT_TRUE(stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode));
}

// MissingInput and IllegalInput put a good file first, so there is converted text in hand when the
// failure comes and the old target must still survive. The offset 1234 is counted within
// bad.ucs2be, not from the start of the joined inputs. The limit of 4096 * 4 is 16384, less than
// the converted text needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, IcvconvFailure,
    ::testing::Values(failure{"BadName",
                              {"-f", "UCS 2BE", "-o", "@DIR@/out.big5", "@DIR@/good.ucs2be"},
                              "invalid encoding name 'UCS 2BE'"},
                      failure{"NameWithSlash",
                              {"-t", "x/BIG5", "-o", "@DIR@/out.big5", "@DIR@/good.ucs2be"},
                              "invalid encoding name 'x/BIG5'"},
                      failure{"NameWithDotDot",
                              {"-t", "BIG5..", "-o", "@DIR@/out.big5", "@DIR@/good.ucs2be"},
                              "invalid encoding name 'BIG5..'"},
                      failure{"MissingModule",
                              {"-t", "NOSUCH", "-o", "@DIR@/out.big5", "@DIR@/good.ucs2be"},
                              "conversion from UCS-2BE to NOSUCH is not available: no module"},
                      failure{"MissingInput",
                              {"-o", "@DIR@/out.big5", "@DIR@/good.ucs2be", "@DIR@/none"},
                              "@DIR@/none: No such file or directory"},
                      failure{"IllegalInput",
                              {"-o", "@DIR@/out.big5", "@DIR@/good.ucs2be", "@DIR@/bad.ucs2be"},
                              "bad.ucs2be: illegal input sequence at byte offset 1234"},
                      failure{
                          "TruncatedFile",
                          {"-o", "@DIR@/out.big5", "@DIR@/cut.ucs2be"},
                          "cut.ucs2be: incomplete character at end of input (byte offset 1234)"},
                      failure{"UnwritableOutputPath",
                              {"-o", "@DIR@/missing/out.big5", "@DIR@/good.ucs2be"},
                              "cannot create output file"},
                      failure{"OutputUnderAFile",
                              {"-o", "@DIR@/good.ucs2be/out.big5", "@DIR@/good.ucs2be"},
                              "Not a directory"},
                      failure{"FullDeviceOnStandardOutput",
                              {"@DIR@/good.ucs2be"},
                              "write error on standard output: No space left on device",
                              true},
                      failure{"FullDeviceAsOutputFile",
                              {"-o", "/dev/full", "@DIR@/good.ucs2be"},
                              "write error on /dev/full: No space left on device"},
                      failure{"FileSizeLimit",
                              {"-o", "@DIR@/out.big5", "@DIR@/good.ucs2be"},
                              "write error on @DIR@/out.big5: File too large",
                              false,
                              4096 * 4}),
    [](const auto &info) { return std::string(info.param.name); });

// --- options --------------------------------------------------------------

TEST(Icvconv, HelpVersionAndUsageErrors) {
    // These runs pass no module directory: help, the version and a usage error have to work
    // without finding a single module.
    const auto help = run({FW_ICVCONV, "--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: icvconv [-f FROM] [-t TO] [-c] [-o FILE]"));
    EXPECT_TRUE(contains(help.out, "--non-identical=POLICY"));
    const auto version = run({FW_ICVCONV, "--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("icvconv ", 0), 0u);
    // The first row names its type, from which the loop deduces the type of the plain braced rows
    // after it. Each row is copied into bad because the program's name is then inserted in front,
    // which moves the tested option to bad[1].
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--bogus"}, {"--illegal=maybe"}, {"--chunk-size=0"}, {"-f"}}) {
        bad.insert(bad.begin(), FW_ICVCONV);
        const auto r = run(bad);
        EXPECT_EQ(r.exit_status, 64) << bad[1]; // EX_USAGE, as iconv(1)
        EXPECT_TRUE(contains(r.err, "Try 'icvconv --help'")) << r.err;
    }
}

// The message names the option refused, also inside a cluster of short ones.
TEST(Icvconv, UsageErrorsNameTheRefusedOption) {
    // In "-cx" the c is accepted and x refused; in "-xc" x is refused before c is reached; both
    // must name "-x" and not the cluster. A long option is named together with the value it was
    // given. In "-cf" the f stands last, with no text or argument after it to serve as its value.
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-cx"}, "unknown option '-x'"},
        {{"-t", "BIG5", "-xc"}, "unknown option '-x'"},
        {{"--silent", "-sxc"}, "unknown option '-x'"},
        {{"--bogus=1"}, "unknown option '--bogus=1'"},
        {{"--silent=yes"}, "unknown option '--silent=yes'"},
        {{"-cf"}, "option '-f' needs a value"},
        {{"--from-code"}, "option '--from-code' needs a value"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), FW_ICVCONV);
        const auto r = run(args);
        EXPECT_EQ(r.exit_status, 64) << args[1];
        EXPECT_TRUE(contains(r.err, c.message)) << args[1] << ": " << r.err;
    }
}

TEST(Icvconv, ReadsFilesAndStandardInputInOrder) {
    fwtest::temp_dir dir;
    // The length is given because the first byte is zero, at which a string built from the bare
    // literal would end.
    const std::string a("\x00\x41\x4E\x2D", 4); // A 中
    const std::string b("\x00\x42\x00\xE9", 4); // B é
    fwtest::write_file(dir.file("a"), a);
    fwtest::write_file(dir.file("b"), b);
    run_options from_b;
    from_b.stdin_path = dir.file("b");
    // The same file is named twice around "-", so the output shows that standard input is read at
    // its place in the list and that a file can be opened again after it was converted.
    const auto r = run(icvconv({"-v", dir.file("a"), "-", dir.file("a")}), from_b);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The literal is split where a new input starts. Written in one piece, the B after \xA4 would
    // be taken as a further hexadecimal digit of the escape.
    EXPECT_EQ(r.out, "A\xA4\xA4"
                     "B?"
                     "A\xA4\xA4");
    // Offsets start again with each input: é is at byte 2 of standard input, although 4 bytes of
    // the first file were read before it.
    EXPECT_EQ(r.err, "icvconv: 1 character that BIG5 lacks was replaced with \"?\", the first at "
                     "byte offset 2 of standard input\n");
    // With no operand at all, standard input is the input.
    const auto piped = run(icvconv({}), from_b);
    EXPECT_EQ(piped.out, "B?");
}

// As iconv(1): an input that cannot be opened is reported, the ones after it
// are converted still, and the run fails; -o FILE is then left as it was.
// Illegal input still stops the run where it is.
TEST(Icvconv, AnInputThatCannotBeOpenedDoesNotStopTheOthers) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("a"), std::string("\x00\x41\x4E\x2D", 4)); // A 中
    fwtest::write_file(dir.file("b"), std::string("\x00\x42\x00\xE9", 4)); // B é
    // C, then a lone low surrogate at byte offset 2, so that there is one good character to write
    // before the failure.
    fwtest::write_file(dir.file("bad"), std::string("\x00\x43\xDC\x00", 4));
    fwtest::write_file(dir.file("out"), "previous");
    const std::string missing = "icvconv: " + dir.file("nosuch") + ": No such file or directory\n";
    auto r = run(icvconv({dir.file("a"), dir.file("nosuch"), dir.file("b")}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "A\xA4\xA4"
                     "B?");
    EXPECT_TRUE(contains(r.err, missing)) << r.err;
    EXPECT_TRUE(contains(r.err, "1 character that BIG5 lacks was replaced")) << r.err;

    // Although the second input converts without trouble, the missing one fails the run, and a
    // failed run does not replace the output file. Standard error is compared whole here: the
    // missing file is the single complaint.
    r = run(icvconv({"-o", dir.file("out"), dir.file("nosuch"), dir.file("a")}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, missing);
    EXPECT_EQ(fwtest::read_file(dir.file("out")), "previous");

    // Both kinds of failure in one run: the missing file is passed over, then the illegal unit
    // ends the run. The output is "C" alone, with nothing from the file named after it.
    r = run(icvconv({dir.file("nosuch"), dir.file("bad"), dir.file("a")}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "C");
    EXPECT_TRUE(contains(r.err, missing)) << r.err;
    EXPECT_TRUE(contains(r.err, "bad: illegal input sequence at byte offset 2")) << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a", "b", "bad", "out"}));
}

TEST(Icvconv, OutputFileIsReplacedWholeKeepingItsPermissions) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), std::string("\x00\x41", 2));
    fwtest::write_file(dir.file("out"), "old");
    // A mode that a newly created file would not normally get, so keeping it can be told apart
    // from creating the output anew.
    chmod(dir.file("out").c_str(), 0640);
    // The output may be the input itself: it is only replaced at the end.
    fwtest::write_file(dir.file("self"), std::string("\x00\x42", 2));
    auto r = run(icvconv({"-o", dir.file("out"), dir.file("in")}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Input and output are one file. Had the output been opened and emptied before reading, the
    // result would be empty instead of "B".
    r = run(icvconv({"-o", dir.file("self"), dir.file("self")}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    r = run(icvconv({"-o", dir.file("new"), dir.file("in")}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(fwtest::read_file(dir.file("out")), "A");
    EXPECT_EQ(fwtest::read_file(dir.file("self")), "B");
    EXPECT_EQ(fwtest::read_file(dir.file("new")), "A");
    struct stat st = {};
    stat(dir.file("out").c_str(), &st);
    // The mask drops the file-type bits of st_mode and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process: a file created between the two calls would get wider permissions.
    const mode_t mask = umask(0);
    umask(mask);
    stat(dir.file("new").c_str(), &st);
    // A new output gets what an ordinary open would give it, for example 0644 under a mask of 022,
    // and not the 0600 that temporary files are commonly created with.
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "new", "out", "self"}));
}

// Three runs that differ in one thing at a time: a big input on a terminal gets the bar, a small
// one on a terminal does not, and the big one without a terminal does not either, although
// --progress is given in each.
TEST(Icvconv, ShowsProgressOnlyOnATerminal) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("big"), fwtest::make_ucs2be_text(2 << 20, 0));
    fwtest::write_file(dir.file("small"), fwtest::make_ucs2be_text(1000, 0));
    run_options terminal;
    terminal.stderr_on_terminal = true;
    terminal.stdout_path = "/dev/null";
    const auto shown = run(icvconv({"--progress", dir.file("big")}), terminal);
    EXPECT_EQ(shown.exit_status, 0);
    // A middle value as well as the final one, since a bar drawn once at the end would show 100%
    // too.
    EXPECT_TRUE(contains(shown.err, " 50% ")) << shown.err;
    EXPECT_TRUE(contains(shown.err, "] 100% " + dir.file("big"))) << shown.err;
    const auto small = run(icvconv({"--progress", dir.file("small")}), terminal);
    EXPECT_EQ(small.err, "") << "small inputs get no bar";
    run_options plain;
    plain.stdout_path = "/dev/null";
    const auto not_terminal = run(icvconv({"--progress", dir.file("big")}), plain);
    EXPECT_EQ(not_terminal.err, "");
}

// --guess: each BIG5 variant's illegal units and differences, and the
// variants that decode each file without an error.
TEST(Icvconv, GuessReportsWhichVariantsDecodeAFile) {
    fwtest::temp_dir dir;
    // A3E1 is the code that separates the variants, as BIG5 has no character there. A440 and the
    // ASCII bytes read the same in all three.
    fwtest::write_file(dir.file("cp950"), "A\xA3\xE1\xA4\x40\n"); // the euro
    fwtest::write_file(dir.file("big5"), "A\xA4\x40\xA4\xA4\n");
    fwtest::write_file(dir.file("broken"), std::string("\x80\x81", 2));
    const auto r = run({FW_ICVCONV, "--guess", "--module-dir=" FW_MODULE_DIR, dir.file("cp950"),
                        dir.file("big5")});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The reports follow the order of the arguments, so the second file's path marks where the
    // first report ends. Should the path be absent, the first part takes the whole output, the
    // second is empty, and the checks on it fail.
    const std::string cp950_part = r.out.substr(0, r.out.find(dir.file("big5")));
    const std::string big5_part = r.out.substr(cp950_part.size());
    // A code that is illegal in BIG5 counts there as an illegal unit and not as a character
    // decoded differently. The same code counts as 1 decoded differently for CP950, which does
    // read it.
    EXPECT_TRUE(contains(cp950_part, "  BIG5        1 illegal unit, the first at byte offset 1; "
                                     "0 characters decoded differently from the others\n"))
        << r.out;
    EXPECT_TRUE(contains(cp950_part, "  CP950       no illegal input; 1 character decoded "
                                     "differently from the others\n"))
        << r.out;
    EXPECT_TRUE(contains(cp950_part, "  decodes without an error as: CP950, BIG5-HKSCS\n"))
        << r.out;
    EXPECT_TRUE(contains(big5_part, "  decodes without an error as: BIG5, CP950, BIG5-HKSCS\n"))
        << r.out;
    // A Hong Kong file: CP950 reads its rows as its user-defined area, and
    // the characters decoded differently tell the two apart.
    fwtest::write_file(dir.file("hong_kong"), "A\x87\x40\x88\x62\n");
    const auto hk =
        run({FW_ICVCONV, "--guess", "--module-dir=" FW_MODULE_DIR, dir.file("hong_kong")});
    EXPECT_EQ(hk.exit_status, 0) << hk.err;
    EXPECT_TRUE(contains(hk.out, "  BIG5-HKSCS  no illegal input; 2 characters decoded "
                                 "differently from the others\n"))
        << hk.out;
    EXPECT_TRUE(contains(hk.out, "  decodes without an error as: CP950, BIG5-HKSCS\n")) << hk.out;
    const auto broken =
        run({FW_ICVCONV, "--guess", "--module-dir=" FW_MODULE_DIR, dir.file("broken")});
    // The status is 1 when a file has no variant that reads it without an error, and the report is
    // printed all the same.
    EXPECT_EQ(broken.exit_status, 1);
    EXPECT_TRUE(contains(broken.out, "  BIG5        2 illegal units, the first at byte offset 0"))
        << broken.out;
    EXPECT_TRUE(contains(broken.out, "  no variant decodes it without an error\n")) << broken.out;
}

TEST(Icvconv, ListsTheConversionsThatOpenWithTheirAliases) {
    // The fixture directory also holds modules without an entry point, of
    // another interface version, that fail to open, and a file that is no
    // shared object.
    const auto r = run({FW_ICVCONV, "--list", "--module-dir=" FW_FIXTURE_DIR});
    EXPECT_EQ(r.exit_status, 0);
    // The comparison is exact, so a module that cannot be used must neither appear in the list nor
    // add a line of complaint to it.
    EXPECT_EQ(r.out, "TEST -> TEST\n");
    // The real directory is checked for lines it must contain, which leaves room for further
    // modules.
    const auto real = run({FW_ICVCONV, "-l", "--module-dir=" FW_MODULE_DIR});
    EXPECT_TRUE(contains(real.out, "UCS-2BE -> BIG5\n")) << real.out;
    EXPECT_TRUE(contains(real.out, "CP950 -> UCS-2BE\n")) << real.out;
    EXPECT_TRUE(contains(real.out, "UCS-2BE -> CP950\n")) << real.out;
    for (const char *line : {"CP950 -> UTF-8\n", "UTF-8 -> CP950\n", "BIG5-HKSCS -> UTF-8\n",
                             "UTF-8 -> BIG5-HKSCS\n"}) {
        EXPECT_TRUE(contains(real.out, line)) << real.out;
    }
    EXPECT_TRUE(contains(real.out, "\nAliases:\n  BIG5: BIG-5, BIG-FIVE, BIGFIVE, CN-BIG5\n"
                                   "  BIG5-HKSCS: BIG5HKSCS\n"
                                   "  CP950: WINDOWS-950, MS950\n"
                                   "  UCS-2BE: UNICODEBIG\n"))
        << real.out;
}

// --- iconv(1) habits --------------------------------------------------------

const std::string A_EACUTE_B("\x00\x41\x00\xE9\x00\x42", 6);             // A é B
// A at byte 0, é at 2, the illegal unit at 4 and B at 6. The messages expected below give 2 for
// the character BIG5 lacks and 4 for the illegal input.
const std::string A_EACUTE_BAD_B("\x00\x41\x00\xE9\xDC\x00\x00\x42", 8); // A é, lone DC00, B

struct cli_case {
    const char *name;
    // Placed between the module directory and the input file, which the test appends last.
    std::vector<std::string> args;
    std::string input;
    std::string out;
    int exit_status;
    // A message about a position ends with "of ", just before the file's name, because that name
    // holds the temporary directory and changes from run to run.
    const char *message = ""; // part of standard error; "" wants it empty
};

void PrintTo(const cli_case &c, std::ostream *os) {
    *os << c.name;
}

class IcvconvCli : public ::testing::TestWithParam<cli_case> {};

// One table-driven body serves the suites below: it writes the input to a file, runs icvconv on
// it, and compares the output and the status exactly but standard error only in part.
TEST_P(IcvconvCli, OutputExitStatusAndMessage) {
    const cli_case &c = GetParam();
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), c.input);
    auto args = icvconv(c.args);
    args.push_back(dir.file("in"));
    const auto r = run(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    // Needs its own branch: contains finds an empty string in any text, so an empty message would
    // otherwise accept whatever was printed.
    if (c.message[0] == '\0') {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
}

const std::string A_ZHONG("\x00\x41\x4E\x2D", 4); // A 中
const std::string A_EURO("\x00\x41\x20\xAC", 4);  // A €

// Where a row leaves out -f or -t, the source is UCS-2BE and the target BIG5. An unknown suffix is
// a usage error with status 64, while a known name without a module is an ordinary failure with
// status 1. SourceSuffixHasNoEffect expects "?" for é: had //IGNORE counted on the source, é would
// have been omitted and the status would be 1.
INSTANTIATE_TEST_SUITE_P(
    NamesAndSuffixes, IcvconvCli,
    ::testing::Values(
        cli_case{"LowerCase", {"-f", "ucs-2be", "-t", "big5"}, A_ZHONG, "A\xA4\xA4", 0},
        cli_case{"Big5Dash", {"-t", "BIG-5"}, A_ZHONG, "A\xA4\xA4", 0},
        cli_case{"BigFiveDash", {"-t", "big-five"}, A_ZHONG, "A\xA4\xA4", 0},
        cli_case{"BigFive", {"-t", "BigFive"}, A_ZHONG, "A\xA4\xA4", 0},
        cli_case{"CnBig5", {"-t", "cn-big5"}, A_ZHONG, "A\xA4\xA4", 0},
        cli_case{"UnicodeBig", {"-f", "UnicodeBig"}, A_ZHONG, "A\xA4\xA4", 0},
        // CP950 and BIG5-HKSCS are tables of their own; the euro is CP950's.
        cli_case{"Cp950", {"-t", "cp950"}, A_EURO, "A\xA3\xE1", 0},
        cli_case{"Windows950", {"-t", "windows-950"}, A_EURO, "A\xA3\xE1", 0},
        cli_case{"Ms950", {"-f", "MS950", "-t", "UCS-2BE"}, "A\xA3\xE1", A_EURO, 0},
        cli_case{"Cp950Translit",
                 {"-t", "CP950//TRANSLIT"},
                 A_EACUTE_B,
                 "AeB",
                 0,
                 "1 character that CP950 lacks was transliterated"},
        cli_case{"Big5LacksTheEuro",
                 {"-t", "BIG5"},
                 A_EURO,
                 "A?",
                 0,
                 "1 character that BIG5 lacks was replaced"},
        cli_case{"HkscsHasNoUcs2Pair",
                 {"-t", "BIG5HKSCS"},
                 A_ZHONG,
                 "",
                 1,
                 "conversion from UCS-2BE to BIG5-HKSCS is not available"},
        cli_case{"EmptySuffix", {"-t", "BIG5//"}, A_ZHONG, "A\xA4\xA4", 0},
        cli_case{"UnknownSuffix", {"-t", "BIG5//FOO"}, A_ZHONG, "", 64, "unknown suffix '//FOO'"},
        cli_case{"SourceSuffixHasNoEffect",
                 {"-f", "UCS-2BE//IGNORE"},
                 A_EACUTE_B,
                 "A?B",
                 0,
                 "1 character that BIG5 lacks was replaced"}),
    [](const auto &info) { return std::string(info.param.name); });

// -c and //IGNORE as glibc's iconv(1) has them: -c omits silently and exits 0,
// //IGNORE omits, says so and exits 1.
INSTANTIATE_TEST_SUITE_P(
    OmittingLikeIconv, IcvconvCli,
    ::testing::Values(
        cli_case{"DashC", {"-c"}, A_EACUTE_BAD_B, "AB", 0},
        cli_case{
            "Ignore",
            {"-t", "BIG5//IGNORE"},
            A_EACUTE_BAD_B,
            "AB",
            1,
            "icvconv: 1 character that BIG5 lacks was omitted, the first at byte offset 2 of "},
        cli_case{"IgnoreNamesTheIllegalInput",
                 {"-t", "BIG5//IGNORE"},
                 A_EACUTE_BAD_B,
                 "AB",
                 1,
                 "icvconv: illegal input was omitted, the first at byte offset 4 of "},
        cli_case{"IgnoreIsNotSilenced",
                 {"-s", "-t", "BIG5//IGNORE"},
                 A_EACUTE_B,
                 "AB",
                 1,
                 "1 character that BIG5 lacks was omitted"},
        cli_case{"DashCWinsOverIgnore", {"-t", "BIG5//IGNORE", "-c"}, A_EACUTE_BAD_B, "AB", 0},
        cli_case{"IgnoreWithNothingOmitted", {"-t", "BIG5//IGNORE"}, A_ZHONG, "A\xA4\xA4", 0},
        cli_case{"TranslitIgnoreOmitsIllegalInputOnly",
                 {"--module-dir=" FW_PLUGIN_MODULE_DIR, "-t", "BIG5//TRANSLIT//IGNORE"},
                 A_EACUTE_BAD_B,
                 "AeB",
                 1,
                 "illegal input was omitted, the first at byte offset 4"},
        cli_case{"TranslitIgnoreWithLegalInput",
                 {"--module-dir=" FW_PLUGIN_MODULE_DIR, "-t", "BIG5//IGNORE//TRANSLIT"},
                 A_EACUTE_B,
                 "AeB",
                 0,
                 "1 character that BIG5 lacks was transliterated"}),
    [](const auto &info) { return std::string(info.param.name); });

// Characters BIG5 lacks are named in one line, silenced by -s.
INSTANTIATE_TEST_SUITE_P(
    ReplacedCharacters, IcvconvCli,
    ::testing::Values(
        cli_case{"OneLine",
                 {},
                 A_EACUTE_B + A_EACUTE_B,
                 "A?BA?B",
                 0,
                 "icvconv: 2 characters that BIG5 lacks were replaced with \"?\", the first at "
                 "byte offset 2 of "},
        cli_case{"InPiecesOfOneByte",
                 {"--chunk-size=1"},
                 A_ZHONG + A_EACUTE_B,
                 "A\xA4\xA4"
                 "A?B",
                 0,
                 "icvconv: 1 character that BIG5 lacks was replaced with \"?\", the first at "
                 "byte offset 6 of "},
        cli_case{"PastTheFirstPiece",
                 {"--chunk-size=3"},
                 std::string(10000, '\0') + A_EACUTE_B,
                 std::string(5000, '\0') + "A?B",
                 0,
                 "the first at byte offset 10002 of "},
        cli_case{"Silent", {"-s"}, A_EACUTE_B, "A?B", 0},
        cli_case{"SilentLong", {"--silent"}, A_EACUTE_B, "A?B", 0},
        cli_case{
            "VerboseWithNone", {"-v"}, A_ZHONG, "A\xA4\xA4", 0, "icvconv: 0 characters replaced"},
        cli_case{"Hex",
                 {"--non-identical=hex"},
                 A_EACUTE_B,
                 "ANI--00NI--E9B",
                 0,
                 "1 character that BIG5 lacks was written as NI-- escapes"}),
    [](const auto &info) { return std::string(info.param.name); });

// BIG5 read back: the same names and options, mapped to the decoding
// module's flags.
const std::string BIG5_ZHONG_BROKEN_LF("A\xA4\xA4\xA1\n", 5); // A 中, a lead byte, LF
const std::string UCS2_A_ZHONG_LF("\x00\x41\x4E\x2D\x00\x0A", 6);

// With -c, A1 alone is dropped and the line feed comes through as 00 0A. As an escape, the byte 80
// becomes the six characters IL--80, twelve bytes in UCS-2BE. The digits of that literal are
// written \x38 and \x30 since a 0 directly after \0 would join the octal escape. Restoring turns
// NI--00NI--E9 into 00 E9, and the IL escapes into D8 00, although that is no legal character.
INSTANTIATE_TEST_SUITE_P(
    Decoding, IcvconvCli,
    ::testing::Values(
        cli_case{"Big5ToUcs2be", {"-f", "BIG5", "-t", "UCS-2BE"}, "A\xA4\xA4", A_ZHONG, 0},
        cli_case{"Aliases", {"-f", "big-five", "-t", "unicodebig"}, "A\xA4\xA4", A_ZHONG, 0},
        cli_case{"IllegalInputStops",
                 {"-f", "BIG5", "-t", "UCS-2BE"},
                 BIG5_ZHONG_BROKEN_LF,
                 std::string("\x00\x41\x4E\x2D", 4),
                 1,
                 "illegal input sequence at byte offset 3"},
        cli_case{"LineFeedAfterABrokenLeadByteIsKept",
                 {"-f", "BIG5", "-t", "UCS-2BE", "-c"},
                 BIG5_ZHONG_BROKEN_LF,
                 UCS2_A_ZHONG_LF,
                 0},
        cli_case{"IllegalInputAsEscapes",
                 {"-f", "BIG5", "-t", "UCS-2BE", "--illegal=hex"},
                 std::string("\x80", 1),
                 std::string("\0I\0L\0-\0-\0\x38\0\x30", 12),
                 0},
        cli_case{"RestoresEscapesIntoBytes",
                 {"-f", "BIG5", "-t", "UCS-2BE", "--restore-hex=all"},
                 "NI--00NI--E9IL--D8IL--00",
                 std::string("\x00\xE9\xD8\x00", 4),
                 0},
        cli_case{"IncompleteAtTheEnd",
                 {"-f", "BIG5", "-t", "UCS-2BE"},
                 "A\xA4",
                 std::string("\x00\x41", 2),
                 1,
                 "incomplete character"}),
    [](const auto &info) { return std::string(info.param.name); });

// What the forward conversion writes with escapes, the decoding restores
// byte for byte, through files and icvconv's chunks.
TEST(Icvconv, RoundTripThroughBig5IsLossless) {
    // Ordinary characters mixed with units BIG5 cannot take: é, which it lacks, and D800, which is
    // illegal. The line feed at the end shows that text after an escape is still read correctly.
    const std::string text("\x00\x41\x4E\x2D\x00\xE9\xD8\x00\xFF\xFF\x00\x0A", 12);
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), text);
    // Both hex policies are needed: a unit replaced with "?" could not be brought back. Chunks of
    // 3 bytes split the two-byte units here.
    const auto forward = run(icvconv({"--illegal=hex", "--non-identical=hex", "--chunk-size=3",
                                      "-s", "-o", dir.file("big5"), dir.file("in")}));
    ASSERT_EQ(forward.exit_status, 0) << forward.err;
    // An escape such as NI--00 is six bytes long, so with chunks of 5 no escape fits in one chunk
    // and each has to be recognised across a boundary.
    const auto back = run(icvconv(
        {"-f", "BIG5", "-t", "UCS-2BE", "--restore-hex=all", "--chunk-size=5", dir.file("big5")}));
    EXPECT_EQ(back.exit_status, 0) << back.err;
    EXPECT_EQ(back.out, text);
}

TEST(Icvconv, TranslitSuffixUsesThePlugIn) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), std::string("\x00\xE9\x00\x41\x20\xAC", 6)); // é A €
    // Three spellings of one request: the suffix on the plain name, the suffix in lower case on an
    // alias, and the policy option with the default target.
    for (const char *policy :
         {"-tBIG5//TRANSLIT", "-tbig-5//translit", "--non-identical=translit"}) {
        const auto r =
            run({FW_ICVCONV, "--module-dir=" FW_PLUGIN_MODULE_DIR, policy, dir.file("in")});
        EXPECT_EQ(r.exit_status, 0) << policy << r.err;
        // é gives "e" and € gives the three letters "EUR": one character may turn into several
        // bytes, and the A between them is left alone.
        EXPECT_EQ(r.out, "eAEUR") << policy;
        EXPECT_FALSE(contains(r.err, "plug-in")) << r.err;
    }
}

// The plug-in's answers for every target: a target that lacks BIG5's
// punctuation gets ASCII for it (“中”—…， in BIG5 to ISO-8859-1).
TEST(Icvconv, TranslitServesATargetOtherThanBig5) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), "\xA1\xA7\xA4\xA4\xA1\xA8\xA1\x58\xA1\x4B\xA1\x41");
    const auto r = run(icvconv({"-f", "BIG5", "-t", "ISO-8859-1//TRANSLIT", dir.file("in")}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The quotation marks, the dash, the ellipsis and the comma have ASCII replacements, the
    // ellipsis three bytes long. 中 has none and falls back to "?", which does not make the run
    // fail.
    EXPECT_EQ(r.out, "\"?\"-...,");
}

// Without a plug-in, "?" as without //TRANSLIT, and both the warning and the
// report say why; -s keeps the warning back.
TEST(Icvconv, TranslitWithoutAPlugInSaysSo) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), std::string("\x00\xE9\x00\x41", 4)); // é A
    // Called without the icvconv helper, so that the directory without a plug-in is the single
    // module directory on the command line.
    const auto r = run({FW_ICVCONV, "--module-dir=" FW_NO_PLUGIN_MODULE_DIR, "-t", "BIG5//TRANSLIT",
                        dir.file("in")});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "?A");
    EXPECT_TRUE(contains(r.err, "icvconv: warning: no transliteration plug-in was found for "
                                "UCS-2BE -> BIG5: characters BIG5 lacks are replaced with \"?\"\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "1 character that BIG5 lacks was replaced with \"?\" (no "
                                "transliteration plug-in was found)"))
        << r.err;
    const auto silent = run({FW_ICVCONV, "--module-dir=" FW_NO_PLUGIN_MODULE_DIR, "-s", "-t",
                             "BIG5//TRANSLIT", dir.file("in")});
    // With -s nothing at all is printed: the warning and the later report of the replaced
    // character are both held back.
    EXPECT_EQ(silent.err, "");
}

TEST(Icvconv, WarnsOnceWhenTheInputLooksLikeAsciiOrUtf8) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("ascii"), "Hello, world!\n");
    fwtest::write_file(dir.file("utf8"), "h\xC3\xA9llo w\xC3\xB6rld, \xE4\xB8\xAD\xE6\x96\x87\n");
    const std::string warning = "looks like ASCII or UTF-8 text, not UCS-2BE";
    // With one-byte chunks no single chunk holds enough to judge by, so the same warning has to
    // come from bytes seen over several chunks.
    for (const char *chunk : {"--chunk-size=1", "--chunk-size=65536"}) {
        const auto r = run(icvconv({chunk, dir.file("ascii"), dir.file("utf8")}));
        EXPECT_TRUE(contains(r.err, "icvconv: warning: " + dir.file("ascii") + " " + warning))
            << r.err;
        // The first and the last place where the text occurs must be the same, which means one
        // warning for two suspicious files. The next run shows that the second file would have
        // caused one by itself.
        EXPECT_EQ(r.err.find(warning), r.err.rfind(warning)) << "warned twice: " << r.err;
        const auto utf8 = run(icvconv({chunk, dir.file("utf8")}));
        EXPECT_TRUE(contains(utf8.err, dir.file("utf8") + " " + warning)) << utf8.err;
    }
    // Not when the source was named, nor with -s, nor for UCS-2 text.
    for (const auto &args :
         {std::vector<std::string>{"-f", "UCS-2BE", dir.file("ascii")},
          std::vector<std::string>{"-s", dir.file("ascii")}, std::vector<std::string>{FW_SAMPLE},
          std::vector<std::string>{"--chunk-size=1", FW_SAMPLE}}) {
        const auto r = run(icvconv(args));
        EXPECT_FALSE(contains(r.err, "warning")) << args[0] << ": " << r.err;
    }
}

// BIG5-HKSCS writes a letter and the mark after it as one code: cut apart by
// any chunk boundary they are still joined, and a letter at the end of the
// file is written alone.
TEST(Icvconv, Big5HkscsJoinsALetterAndItsMarkAcrossChunks) {
    fwtest::temp_dir dir;
    std::string in;
    std::string expected;
    // Each round adds ten bytes after i letters x, which moves the joined pairs to a new position
    // against the chunk boundaries. Ê with its macron gives 88 62. The first ê is followed by
    // another letter and gives 88 A7 alone; the second is followed by a caron and gives 88 A5. An
    // ê must therefore be held until the next character is known.
    for (size_t i = 0; i < 7; ++i) {
        in += std::string(i, 'x') + "\xC3\x8A\xCC\x84\xC3\xAA\xC3\xAA\xCC\x8C";
        expected += std::string(i, 'x') + "\x88\x62\x88\xA7\x88\xA5";
    }
    in += "\xC3\x8A";
    // The last Ê has nothing after it, so it is still being held when the input ends and must be
    // written then, as 88 66. If it were forgotten, these two bytes would be missing from the
    // output.
    expected += "\x88\x66";
    fwtest::write_file(dir.file("in"), in);
    // The input is 93 bytes long, so the largest size takes it in one chunk and the others cut it,
    // among other places, inside letters and between a letter and its mark.
    for (const char *chunk : {"1", "2", "3", "5", "7", "65536"}) {
        const auto r = run(icvconv({"-f", "UTF-8", "-t", "BIG5-HKSCS",
                                    std::string("--chunk-size=") + chunk, dir.file("in")}));
        EXPECT_EQ(r.exit_status, 0) << "chunk " << chunk << ": " << r.err;
        EXPECT_TRUE(r.out == expected) << "chunk " << chunk;
    }
}

// UTF-8 named in any case or by its alias, or taken from a UTF-8 locale
// without -f; in the C locale the source without -f stays UCS-2BE. Each
// default warns when the input looks like the other.
TEST(Icvconv, Utf8IsNamedOrTakenFromTheLocale) {
    fwtest::temp_dir dir;
    const std::string utf8_text = "\xE4\xB8\xAD\xE6\x96\x87 ok\n"; // 中文 ok
    const std::string big5_text = "\xA4\xA4\xA4\xE5 ok\n";
    fwtest::write_file(dir.file("utf8"), utf8_text);
    fwtest::write_file(dir.file("big5"), big5_text);
    run_options utf8_locale;
    utf8_locale.env = {"LC_ALL=C.UTF-8"};
    // Each row must give the same BIG5 bytes and no warning. The last one has no -f and gets its
    // source from the locale in opts; a null opts stands for the default options.
    const struct {
        std::vector<std::string> args;
        const run_options *opts;
    } to_big5[] = {{{"-f", "UTF-8", dir.file("utf8")}, nullptr},
                   {{"-f", "utf8", "-t", "big5", dir.file("utf8")}, nullptr},
                   {{"-futf-8", dir.file("utf8")}, nullptr},
                   {{"-t", "BIG5", dir.file("utf8")}, &utf8_locale}};
    for (const auto &c : to_big5) {
        const auto r = run(icvconv(c.args), c.opts != nullptr ? *c.opts : run_options{});
        EXPECT_EQ(r.exit_status, 0) << c.args[0] << r.err;
        EXPECT_EQ(r.out, big5_text) << c.args[0];
        EXPECT_FALSE(contains(r.err, "warning")) << r.err;
    }
    // The way back needs -f BIG5, as the source is not guessed from the contents. The alias UTF8
    // is used for the target this time.
    const auto back = run(icvconv({"-f", "BIG5", "-t", "UTF8", dir.file("big5")}));
    EXPECT_EQ(back.exit_status, 0) << back.err;
    EXPECT_EQ(back.out, utf8_text);

    // Transliteration through the UTF-8 pair: beyond the BMP and simplified ideographs.
    fwtest::write_file(dir.file("translit"), "\xF0\x9D\x90\x80\xE5\x8F\x91\xE5\xB1\x95");
    // The first character takes four bytes in UTF-8 and has no single UCS-2 unit, so this input
    // could not be put through the UCS-2BE pair.
    const auto translit =
        run(icvconv({"-f", "UTF-8", "-t", "BIG5//TRANSLIT", dir.file("translit")}));
    EXPECT_EQ(translit.exit_status, 0) << translit.err;
    EXPECT_EQ(translit.out, "A\xB5\x6F\xAE\x69"); // 𝐀发展 -> A發展

    // The C locale: UCS-2BE, and UTF-8 input is pointed at -f UTF-8.
    const auto c_locale = run(icvconv({dir.file("utf8")}));
    EXPECT_TRUE(contains(c_locale.err, "looks like ASCII or UTF-8 text, not UCS-2BE"))
        << c_locale.err;
    EXPECT_TRUE(contains(c_locale.err, "-f UTF-8")) << c_locale.err;
    // A UTF-8 locale: UCS-2 input is pointed at -f UCS-2BE.
    const auto ucs2 = run(icvconv({FW_SAMPLE}), utf8_locale);
    EXPECT_TRUE(contains(ucs2.err, "looks like UCS-2 text, not UTF-8")) << ucs2.err;
    EXPECT_TRUE(contains(ucs2.err, "-f UCS-2BE")) << ucs2.err;
}

TEST(Icvconv, NamesInMessagesAreEscapedAndCut) {
    fwtest::temp_dir dir;
    // A newline inside a name would split the message in two. A count of exactly one shows that
    // the name was escaped and that the message still ends its line.
    const auto lines = [](const std::string &text) {
        return std::count(text.begin(), text.end(), '\n');
    };
    // The name holds a newline and a terminal control sequence. Both must come out as visible
    // text, \n and \x1B, so that a file name cannot clear the screen or pass for a second message.
    auto r = run(icvconv({dir.file("no\nsuch\x1B[2J")}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(contains(r.err, "no\\nsuch\\x1B[2J: No such file or directory")) << r.err;
    EXPECT_EQ(lines(r.err), 1);

    const std::string huge(100000, 'x');
    r = run(icvconv({"-t", huge + "\n"}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_LT(r.err.size(), 1000u);
    // The size given is that of the full name, 100000 letters and the newline, while the message
    // itself stays below 1000 bytes.
    EXPECT_TRUE(contains(r.err, "xxx...(100001 bytes)")) << r.err;
    EXPECT_EQ(lines(r.err), 1);

    r = run(icvconv({"-t", "x\ny"}));
    EXPECT_TRUE(contains(r.err, "invalid encoding name 'x\\ny'")) << r.err;
    EXPECT_EQ(lines(r.err), 1);

    r = run({FW_ICVCONV, "--module-dir=" + dir.file("a\nb"), "-t", "BIG5"});
    EXPECT_TRUE(contains(r.err, "a\\nb")) << r.err;
    EXPECT_EQ(lines(r.err), 1);

    // Names in UTF-8 stay readable.
    r = run(icvconv({dir.file("\xE4\xB8\xAD\xE6\x96\x87")}));
    // Escaping stops at control characters: bytes that form valid UTF-8 characters are printed as
    // they are.
    EXPECT_TRUE(contains(r.err, "\xE4\xB8\xAD\xE6\x96\x87: No such file")) << r.err;
}

// --- nothing lost --------------------------------------------------------------

TEST(Icvconv, ClosedStandardInputIsReportedAndTheTargetKept) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("important.big5"), "keep me\n");
    run_options closed;
    closed.stdin_path = "";
    // Once with an output file and once to standard output. A read that fails must not pass for
    // the end of an empty input, or the target would be replaced with an empty file and the run
    // would seem to succeed.
    for (const auto &args :
         {std::vector<std::string>{"-o", dir.file("important.big5")}, std::vector<std::string>{}}) {
        const auto r = run(icvconv(args), closed);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_TRUE(contains(r.err, "icvconv: standard input: Bad file descriptor")) << r.err;
    }
    EXPECT_EQ(fwtest::read_file(dir.file("important.big5")), "keep me\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"important.big5"});
}

// Waits (up to ten seconds) until ready() holds.
bool wait_until(const std::function<bool()> &ready) {
    // 1000 tries with 10 milliseconds between them. The time ready itself takes comes on top, and
    // the last sleep is not followed by another try.
    for (int i = 0; i < 1000; ++i) {
        if (ready()) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// Every signal whose default action ends the process, and that can be caught,
// removes the temporary output file; the target stays as it was. (Faults that
// a sanitizer runtime catches itself are left out.)
TEST(Icvconv, EveryFatalSignalRemovesTheTemporaryFile) {
    fwtest::temp_dir dir;
    // A FIFO holds icvconv in the middle of a run: while a writer has it open and sends nothing,
    // reading blocks and does not end.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fwtest::write_file(dir.file("out"), "previous\n");
    const std::vector<std::string> before = dir.entries();
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTRAP,   SIGUSR1, SIGUSR2,
                                SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
                                SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    // The lowest and the highest real-time signal stand for that whole range, whose default action
    // also ends the process.
    signals.push_back(SIGRTMIN);
    signals.push_back(SIGRTMAX);
    for (const int sig : signals) {
        run_options opts;
        opts.stdin_path = dir.file("fifo");
        bool temp_seen = false;
        opts.while_running = [&](pid_t pid) {
            // Opening for writing waits until icvconv has opened the FIFO for reading, so from
            // here on the program is known to have started and to be at its input.
            const int writer = open(dir.file("fifo").c_str(), O_WRONLY);
            // The signal must wait until one more name shows in the directory. Sent earlier, it
            // could end the program before there is a temporary file, and the test would prove
            // nothing about its removal.
            temp_seen = wait_until([&] { return dir.entries().size() > before.size(); });
            kill(pid, sig);
            close(writer); // should the signal not end it, the end of input does
        };
        const auto r = run(icvconv({"-o", dir.file("out")}), opts);
        EXPECT_TRUE(temp_seen) << strsignal(sig);
        // The process must be seen to die of the same signal, not to exit with a status after
        // cleaning up, so that a shell or a parent can still tell how it ended.
        EXPECT_EQ(r.signal, sig) << strsignal(sig) << ": " << r.err;
        EXPECT_EQ(dir.entries(), before) << strsignal(sig) << " left a file";
        EXPECT_EQ(fwtest::read_file(dir.file("out")), "previous\n");
    }
}

TEST(Icvconv, LongOutputNamesAndSymbolicLinks) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), std::string("\x00\x41", 2));
    // Linux file systems commonly allow 255 bytes in a name. A temporary name made by adding to
    // the target's would exceed that for the longer ones, so it has to be shortened, while the
    // target keeps its full name.
    for (const std::size_t length : {240u, 250u, 255u}) {
        const std::string name(length, 'n');
        const auto r = run(icvconv({"-o", dir.file(name), dir.file("in")}));
        EXPECT_EQ(r.exit_status, 0) << length << ": " << r.err;
        EXPECT_EQ(fwtest::read_file(dir.file(name)), "A") << length;
        unlink(dir.file(name).c_str());
    }
    // Links are written through, dangling or not, relative to their own place.
    mkdir(dir.file("sub").c_str(), 0755);
    symlink("../made", dir.file("sub/dangling").c_str());
    // chain leads to sub/dangling, which leads to ../made. Taken from sub, where that link lives,
    // this is "made" in the test's directory; taken from the place of chain, it would land one
    // level higher.
    symlink("sub/dangling", dir.file("chain").c_str());
    fwtest::write_file(dir.file("existing"), "old");
    symlink("existing", dir.file("to-existing").c_str());
    for (const char *link : {"chain", "to-existing"}) {
        const auto r = run(icvconv({"-o", dir.file(link), dir.file("in")}));
        EXPECT_EQ(r.exit_status, 0) << link << ": " << r.err;
        struct stat st = {};
        // lstat looks at the link itself and not at what it points to. A rename onto the given
        // name would have put a regular file in its place.
        EXPECT_TRUE(lstat(dir.file(link).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ(fwtest::read_file(dir.file("made")), "A");
    EXPECT_EQ(fwtest::read_file(dir.file("existing")), "A");
    // A link to itself never leads to a file, so following links must end with an error instead of
    // going round for good.
    symlink("loop", dir.file("loop").c_str());
    const auto r = run(icvconv({"-o", dir.file("loop"), dir.file("in")}));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(contains(r.err, "Too many levels of symbolic links")) << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"chain", "existing", "in", "loop", "made",
                                                       "sub", "to-existing"}));
}

// Where rename would lose something about the target, it is written in
// place, only after the whole conversion succeeded.
TEST(Icvconv, HardLinksAndAttributesAreKeptByWritingInPlace) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), std::string("\x00\x41", 2));
    fwtest::write_file(dir.file("bad"), std::string("\x00\x42\xDC\x00", 4));
    fwtest::write_file(dir.file("linked"), "old linked");
    // Two names for one file. A rename would move the new contents under one of them and leave the
    // other with the old.
    ASSERT_EQ(link(dir.file("linked").c_str(), dir.file("other-name").c_str()), 0);
    fwtest::write_file(dir.file("tagged"), "old tagged");
    // Some file systems refuse user attributes. The file then goes through the same loop as an
    // ordinary one, and just the final check of the attribute is left out.
    const bool attributes = setxattr(dir.file("tagged").c_str(), "user.icv", "1", 1, 0) == 0;
    for (const char *target : {"linked", "tagged"}) {
        // The failing input comes first, while the old contents are still there to lose. It holds
        // one good character before the illegal unit, so writing straight into the target would
        // have left a "B" at its start.
        auto r = run(icvconv({"-o", dir.file(target), dir.file("bad")}));
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(fwtest::read_file(dir.file(target)), std::string("old ") + target);
        r = run(icvconv({"-o", dir.file(target), dir.file("in")}));
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(fwtest::read_file(dir.file(target)), "A") << target;
    }
    // Nothing was written under this name, so reading "A" here shows that both names still belong
    // to the same file.
    EXPECT_EQ(fwtest::read_file(dir.file("other-name")), "A");
    if (attributes) {
        char value[4] = {};
        // The return value is the size of the attribute's value, the one byte stored above.
        EXPECT_EQ(getxattr(dir.file("tagged").c_str(), "user.icv", value, sizeof value), 1);
    }
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"bad", "in", "linked", "other-name", "tagged"}));
}

// Writing in place, the output is gathered in TMPDIR first: when that fails
// the message names the temporary file and TMPDIR, not the target, whose
// disk has room. A file-size limit fails it anywhere; as root a full tmpfs
// is tried too.
TEST(Icvconv, AFullTmpdirIsNamedWhenWritingInPlace) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), fwtest::make_ucs2be_text(200000, 0));
    fwtest::write_file(dir.file("hl3"), "old");
    ASSERT_EQ(link(dir.file("hl3").c_str(), dir.file("other-name").c_str()), 0); // in place
    const std::string tmp = dir.file("tmp");
    mkdir(tmp.c_str(), 0700);
    // The user is tested first, so mount is not even tried without root. A mount that fails, as it
    // may in a container, leaves the file-size limit as the one way to fail the write.
    const bool mounted =
        geteuid() == 0 &&
        run({"/bin/mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", tmp}).exit_status == 0;
    for (const bool full_disk : {false, true}) {
        if (full_disk && !mounted) {
            std::printf("no tmpfs could be mounted: the full TMPDIR is a file-size limit only\n");
            continue;
        }
        run_options opts;
        opts.env = {"TMPDIR=" + tmp};
        // The limit applies to any file the program writes, so it needs no special disk. In the
        // second pass it is off, and the 16 KiB of the tmpfs run out instead.
        opts.file_size_limit = full_disk ? -1 : 8192;
        const auto r = run(icvconv({"-o", dir.file("hl3"), dir.file("in")}), opts);
        EXPECT_EQ(r.exit_status, 1);
        const std::string why = full_disk ? "No space left on device" : "File too large";
        // The temporary name starts with a dot and the target's name. What follows it differs from
        // run to run, so the text searched for stops there.
        EXPECT_TRUE(contains(r.err, "icvconv: write error on the temporary file " + tmp + "/.hl3"))
            << r.err;
        EXPECT_TRUE(contains(r.err, " for " + dir.file("hl3") + ": " + why + " (TMPDIR=" + tmp +
                                        "; " + dir.file("hl3") + " was not changed)"))
            << r.err;
        EXPECT_EQ(fwtest::read_file(dir.file("hl3")), "old");
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "a temporary file was left";
    }
    if (mounted) {
        // The mount would outlast the process if it were not undone here. No ASSERT stands between
        // mounting and this line, as its early return would skip the unmounting.
        EXPECT_EQ(run({"/bin/umount", tmp}).exit_status, 0);
    }
}

// Runs args as the user nobody when the tests run as root (who may write
// anywhere); empty when that user cannot run icvconv from where it was built.
std::vector<std::string> as_unprivileged(std::vector<std::string> args) {
    if (geteuid() != 0) {
        return args;
    }
    args.insert(args.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    // After the insertion, the first four elements are setpriv and its options. They are tried
    // with a harmless --version first, because the build tree may be closed to that user even
    // where setpriv itself works.
    if (access(args[0].c_str(), X_OK) != 0 ||
        run({args[0], args[1], args[2], args[3], FW_ICVCONV, "--version"}).exit_status != 0) {
        return {};
    }
    return args;
}

TEST(Icvconv, ReadOnlyDirectoriesAndOtherUsersFilesAreWrittenInPlace) {
    fwtest::temp_dir dir;
    // The program may run as another user below, who has to be able to enter this directory and
    // reach the files in it.
    chmod(dir.path().c_str(), 0755);
    const std::string tmp = dir.file("tmp");
    mkdir(tmp.c_str(), 0777);
    // The mode given to mkdir is cut by the umask; chmod sets it exactly. The other user must be
    // able to create the temporary file in here.
    chmod(tmp.c_str(), 0777);
    fwtest::write_file(dir.file("in"), std::string("\x00\x41", 2));
    fwtest::write_file(dir.file("bad"), std::string("\x00\x42\xDC\x00", 4));
    chmod(dir.file("in").c_str(), 0644);
    chmod(dir.file("bad").c_str(), 0644);
    // A writable file in a read-only directory.
    mkdir(dir.file("ro").c_str(), 0755);
    fwtest::write_file(dir.file("ro/f"), "old");
    chmod(dir.file("ro/f").c_str(), 0666);
    // Comes after the file is written, since without root nothing can be created in a read-only
    // directory. The file itself stays writable, so writing in place is the one way to change it.
    chmod(dir.file("ro").c_str(), 0555);
    std::vector<std::string> targets = {dir.file("ro/f")};
    // These two need a file owned by someone other than the user who runs icvconv. The test
    // creates them as root and the program then runs as nobody.
    if (geteuid() == 0) {
        // Another user's writable file, in a sticky and in a plain shared directory.
        for (const char *shared : {"sticky", "shared"}) {
            mkdir(dir.file(shared).c_str(), 0777);
            // Both names begin with s, so the second letter decides: sticky gets 01777, where a
            // user may not replace another's file, and shared gets 0777, where a rename would be
            // allowed but would change the owner.
            chmod(dir.file(shared).c_str(), shared[0] == 's' && shared[1] == 't' ? 01777 : 0777);
            fwtest::write_file(dir.file(shared) + "/f", "old");
            chmod((dir.file(shared) + "/f").c_str(), 0666);
            targets.push_back(dir.file(shared) + "/f");
        }
    }
    run_options opts;
    opts.env = {"TMPDIR=" + tmp};
    for (const std::string &target : targets) {
        // The failing conversion again goes first, to show that the target is not opened for
        // writing until the whole input has been converted.
        const auto failing = as_unprivileged(icvconv({"-o", target, dir.file("bad")}));
        if (failing.empty()) {
            GTEST_SKIP() << "the user nobody cannot run icvconv from the build tree";
        }
        auto r = run(failing, opts);
        EXPECT_EQ(r.exit_status, 1) << target;
        EXPECT_EQ(fwtest::read_file(target), "old") << target;
        r = run(as_unprivileged(icvconv({"-o", target, dir.file("in")})), opts);
        EXPECT_EQ(r.exit_status, 0) << target << ": " << r.err;
        EXPECT_EQ(fwtest::read_file(target), "A") << target;
        struct stat st = {};
        stat(target.c_str(), &st);
        // The file must still belong to the user running the test. After a rename it would belong
        // to the one who ran icvconv.
        EXPECT_EQ(st.st_uid, geteuid()) << target << ": the owner changed";
        EXPECT_EQ(std::filesystem::is_empty(tmp), true) << "a temporary file was left";
    }
    // Gives back the right to remove the file inside. The skip above returns before this line, but
    // it is reached only as root, whom the read-only mode does not stop.
    chmod(dir.file("ro").c_str(), 0755);
}

// --- bounded memory ---------------------------------------------------------

std::string repeat_to_file(const std::string &path, const std::string &block, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    // Writes whole blocks until at least the wanted size is reached, so the file may be up to one
    // block longer. The block must not be empty, as n would then never grow. The test holds one
    // block in memory, whatever the size of the file.
    for (std::size_t n = 0; n < bytes; n += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return path;
}

// Peak memory must not grow with the input: eight times the input may cost
// no more than a little allocator slack.
TEST(Icvconv, PeakMemoryStaysFlatAsTheInputGrows) {
    fwtest::temp_dir dir;
    const std::string block = fwtest::make_ucs2be_text(1 << 20, fwtest::WITH_NON_IDENTICAL);
    run_options discard;
    discard.stdout_path = "/dev/null";
    long peak[2] = {};
    // 8 MiB and 64 MiB. Memory that grew with the input would show a good part of the 56 MiB
    // between them.
    const std::size_t sizes[2] = {8u << 20, 64u << 20};
    for (int i = 0; i < 2; ++i) {
        const std::string in = repeat_to_file(dir.file("in"), block, sizes[i]);
        const auto r = run(icvconv({in}), discard);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        peak[i] = r.max_rss_kib;
        std::printf("icvconv peak RSS converting %zu MiB: %ld KiB\n", sizes[i] >> 20, peak[i]);
        // Removed after the measurement, so that the two big inputs do not take up disk space
        // together.
        unlink(in.c_str());
    }
    // The slack is 1024 KiB, that is 1 MiB, small beside the growth of the input.
    EXPECT_LE(peak[1], peak[0] + 1024);
}

// The largest chunk costs about what a read fills, not its size, and the
// output is written as it comes rather than gathered per chunk.
TEST(Icvconv, PeakMemoryWithTheLargestChunkIsAboutWhatWasRead) {
    fwtest::temp_dir dir;
    const std::string in = repeat_to_file(
        dir.file("in"), fwtest::make_ucs2be_text(1 << 20, fwtest::WITH_NON_IDENTICAL), 16u << 20);
    run_options discard;
    discard.stdout_path = "/dev/null";
    const auto small = run(icvconv({in}), discard);
    // 1073741824 bytes are 1 GiB, far more than the 16 MiB there are to read. The run with the
    // default chunk gives the baseline, so the limit does not depend on what the program and its
    // libraries take by themselves.
    const auto large = run(icvconv({"--chunk-size=1073741824", in}), discard);
    ASSERT_EQ(large.exit_status, 0) << large.err;
    std::printf("icvconv peak RSS converting 16 MiB: %ld KiB in chunks of 64 KiB, %ld KiB in one "
                "chunk of 1 GiB\n",
                small.max_rss_kib, large.max_rss_kib);
    // The allowance of 24 MiB is in KiB, like the measurements. It covers the 16 MiB of input held
    // at once and leaves 8 MiB over; a buffer of the full chunk size, once written to, would go
    // far beyond it.
    EXPECT_LT(large.max_rss_kib, small.max_rss_kib + (24L << 10));
}

} // namespace
