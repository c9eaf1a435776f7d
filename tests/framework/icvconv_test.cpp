// icvconv as a user runs it: its output against the C API converting the
// same input in one call, for every policy and chunk size; its errors, exit
// status and the output files it leaves (none when it fails); its options.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "icv/framework.h"
#include "sample_text.h"
#include "subprocess.h"

namespace {

using fwtest::run;
using fwtest::run_options;

std::vector<std::string> icvconv(std::vector<std::string> args) {
    args.insert(args.begin(), {FW_ICVCONV, "--module-dir=" FW_MODULE_DIR});
    return args;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// --- output identical to the one-call conversion -------------------------

struct policy {
    const char *name;
    std::vector<std::string> args;
    int flags;
    unsigned features;
};

void PrintTo(const policy &p, std::ostream *os) {
    *os << p.name;
}

class IcvconvPolicy : public ::testing::TestWithParam<policy> {};

TEST_P(IcvconvPolicy, OutputIsTheOneCallConversionForEveryChunkSize) {
    const policy &p = GetParam();
    fwtest::temp_dir dir;
    const std::string in = fwtest::make_ucs2be_text(60000, p.features, 7);
    fwtest::write_file(dir.file("in"), in);
    const auto reference = fwtest::convert_in_one_call(in, p.flags);
    for (const char *chunk : {"1", "2", "3", "5", "4096", "65536"}) {
        auto args = icvconv(p.args);
        args.push_back(std::string("--chunk-size=") + chunk);
        args.push_back(dir.file("in"));
        const auto r = run(args);
        EXPECT_EQ(r.exit_status, reference.error == 0 ? 0 : 1) << "chunk " << chunk << r.err;
        EXPECT_TRUE(r.out == reference.out) << "chunk " << chunk << ": " << r.out.size()
                                            << " bytes, expected " << reference.out.size();
    }
}

constexpr unsigned ALL =
    fwtest::WITH_NON_IDENTICAL | fwtest::WITH_ILLEGAL | fwtest::WITH_ESCAPES | fwtest::WITH_BOMS;
constexpr unsigned LEGAL = ALL & ~fwtest::WITH_ILLEGAL;
constexpr int RESTORE_ALL = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

INSTANTIATE_TEST_SUITE_P(
    Policies, IcvconvPolicy,
    ::testing::Values(policy{"Default", {}, 0, LEGAL}, policy{"StopsAtIllegalInput", {}, 0, ALL},
                      policy{"DashC", {"-c"}, CONV_ILLEGAL_DISCARD, ALL},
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
                             ALL},
                      policy{
                          "Translit", {"--non-identical=translit"}, CONV_NON_ID_TRANSLIT, LEGAL}),
    [](const auto &info) { return std::string(info.param.name); });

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
    EXPECT_EQ(mine.out.size(), 817u);
}

// --- failures: message, exit status 1, no partial output file ------------

struct failure {
    const char *name;
    std::vector<std::string> args; // @DIR@ stands for the test's directory
    const char *message;
    bool to_full_device = false; // standard output is /dev/full
    long file_size_limit = -1;
};

void PrintTo(const failure &f, std::ostream *os) {
    *os << f.name;
}

class IcvconvFailure : public ::testing::TestWithParam<failure> {};

TEST_P(IcvconvFailure, ReportsAndLeavesNoOutputFile) {
    const failure &f = GetParam();
    fwtest::temp_dir dir;
    std::string good = fwtest::make_ucs2be_text(200000, fwtest::WITH_NON_IDENTICAL);
    std::string bad = good.substr(0, 1234) + std::string("\xD8\x00", 2) + good.substr(1234, 100);
    fwtest::write_file(dir.file("good.ucs2be"), good);
    fwtest::write_file(dir.file("bad.ucs2be"), bad);
    fwtest::write_file(dir.file("cut.ucs2be"), good.substr(0, 1235));
    fwtest::write_file(dir.file("out.big5"), "previous contents\n");
    const auto before = dir.entries();

    const auto in_dir = [&](std::string text) {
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
    EXPECT_EQ(r.err.rfind("icvconv: ", 0), 0u) << r.err;
    EXPECT_EQ(dir.entries(), before) << "a temporary or partial file was left";
    EXPECT_EQ(fwtest::read_file(dir.file("out.big5")), "previous contents\n");
    struct stat st = {};
    EXPECT_TRUE(stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode));
}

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
    const auto help = run({FW_ICVCONV, "--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: icvconv [-f FROM] [-t TO] [-c] [-o FILE]"));
    EXPECT_TRUE(contains(help.out, "--non-identical=POLICY"));
    const auto version = run({FW_ICVCONV, "--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("icvconv ", 0), 0u);
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--bogus"}, {"--illegal=maybe"}, {"--chunk-size=0"}, {"-f"}}) {
        bad.insert(bad.begin(), FW_ICVCONV);
        const auto r = run(bad);
        EXPECT_EQ(r.exit_status, 1) << bad[1];
        EXPECT_TRUE(contains(r.err, "Try 'icvconv --help'")) << r.err;
    }
}

TEST(Icvconv, ReadsFilesAndStandardInputInOrder) {
    fwtest::temp_dir dir;
    const std::string a("\x00\x41\x4E\x2D", 4); // A 中
    const std::string b("\x00\x42\x00\xE9", 4); // B é
    fwtest::write_file(dir.file("a"), a);
    fwtest::write_file(dir.file("b"), b);
    run_options from_b;
    from_b.stdin_path = dir.file("b");
    const auto r = run(icvconv({"-v", dir.file("a"), "-", dir.file("a")}), from_b);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "A\xA4\xA4"
                     "B?"
                     "A\xA4\xA4");
    EXPECT_EQ(r.err, "icvconv: 1 characters replaced\n");
    const auto piped = run(icvconv({}), from_b);
    EXPECT_EQ(piped.out, "B?");
}

TEST(Icvconv, OutputFileIsReplacedWholeKeepingItsPermissions) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("in"), std::string("\x00\x41", 2));
    fwtest::write_file(dir.file("out"), "old");
    chmod(dir.file("out").c_str(), 0640);
    // The output may be the input itself: it is only replaced at the end.
    fwtest::write_file(dir.file("self"), std::string("\x00\x42", 2));
    auto r = run(icvconv({"-o", dir.file("out"), dir.file("in")}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    r = run(icvconv({"-o", dir.file("self"), dir.file("self")}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    r = run(icvconv({"-o", dir.file("new"), dir.file("in")}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(fwtest::read_file(dir.file("out")), "A");
    EXPECT_EQ(fwtest::read_file(dir.file("self")), "B");
    EXPECT_EQ(fwtest::read_file(dir.file("new")), "A");
    struct stat st = {};
    stat(dir.file("out").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const mode_t mask = umask(0);
    umask(mask);
    stat(dir.file("new").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "new", "out", "self"}));
}

TEST(Icvconv, ShowsProgressOnlyOnATerminal) {
    fwtest::temp_dir dir;
    fwtest::write_file(dir.file("big"), fwtest::make_ucs2be_text(2 << 20, 0));
    fwtest::write_file(dir.file("small"), fwtest::make_ucs2be_text(1000, 0));
    run_options terminal;
    terminal.stderr_on_terminal = true;
    terminal.stdout_path = "/dev/null";
    const auto shown = run(icvconv({"--progress", dir.file("big")}), terminal);
    EXPECT_EQ(shown.exit_status, 0);
    EXPECT_TRUE(contains(shown.err, " 50% ")) << shown.err;
    EXPECT_TRUE(contains(shown.err, "] 100% " + dir.file("big"))) << shown.err;
    const auto small = run(icvconv({"--progress", dir.file("small")}), terminal);
    EXPECT_EQ(small.err, "") << "small inputs get no bar";
    run_options plain;
    plain.stdout_path = "/dev/null";
    const auto not_terminal = run(icvconv({"--progress", dir.file("big")}), plain);
    EXPECT_EQ(not_terminal.err, "");
}

TEST(Icvconv, ListsTheConversionsInTheModuleDirectory) {
    const auto r = run({FW_ICVCONV, "--list", "--module-dir=" FW_FIXTURE_DIR});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(contains(r.out, "TEST -> TEST\n")) << r.out;
    EXPECT_TRUE(
        contains(run({FW_ICVCONV, "-l", "--module-dir=" FW_MODULE_DIR}).out, "UCS-2BE -> BIG5\n"));
}

// --- bounded memory ---------------------------------------------------------

std::string repeat_to_file(const std::string &path, const std::string &block, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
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
    const std::size_t sizes[2] = {8u << 20, 64u << 20};
    for (int i = 0; i < 2; ++i) {
        const std::string in = repeat_to_file(dir.file("in"), block, sizes[i]);
        const auto r = run(icvconv({in}), discard);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        peak[i] = r.max_rss_kib;
        std::printf("icvconv peak RSS converting %zu MiB: %ld KiB\n", sizes[i] >> 20, peak[i]);
        unlink(in.c_str());
    }
    EXPECT_LE(peak[1], peak[0] + 1024);
}

} // namespace
