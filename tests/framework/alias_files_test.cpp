// The names a module directory adds in its *.aliases files: how they combine
// with the built-in ones, and what happens to lines and files that cannot be
// taken. Each test reads a fresh directory: a directory's files are read once
// a process.
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "icv/framework.h"
#include "subprocess.h"

namespace {

// A module directory holding the loopback fixture TEST%TEST.so.
struct module_dir : fwtest::temp_dir {
    module_dir() {
        EXPECT_EQ(symlink(FW_FIXTURE_DIR "/TEST%TEST.so", file("TEST%TEST.so").c_str()), 0);
    }
    const char *c_str() const { return path().c_str(); }
};

std::vector<std::string> aliases_of(const char *name, const char *dir) {
    std::vector<std::string> listed;
    for (const char *const *a = icv_aliases_dir(name, dir); *a != nullptr; ++a) {
        listed.emplace_back(*a);
    }
    return listed;
}

bool opens(const char *to, const char *from, const char *dir) {
    icv_t cd = icv_open_attr(to, from, 0, dir);
    if (cd == ICV_OPEN_FAILED) {
        return false;
    }
    icv_close(cd);
    return true;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(FrameworkAliasFiles, AModuleDirectoryAddsTheNamesItsFilesGive) {
    module_dir dir;
    fwtest::write_file(dir.file("loop.aliases"), "# the loopback pair's names\n"
                                                 "alias loop TEST\n"
                                                 " \talias  Loop2\tTest   # in any case\n"
                                                 "\n"
                                                 "alias LOOP test\n"); // said twice: no harm
    fwtest::write_file(dir.file("other.aliases"), "alias LOOP OTHER\nalias LOOP3 TEST");
    fwtest::write_file(dir.file(".hidden.aliases"), "alias HIDDEN TEST\n");
    fwtest::write_file(dir.file("notes.txt"), "alias NOTES TEST\n");

    EXPECT_TRUE(opens("loop", "LOOP2//IGNORE", dir.c_str())) << icv_open_error();
    EXPECT_TRUE(opens("LOOP3", "TEST", dir.c_str())) << icv_open_error();
    EXPECT_EQ(aliases_of("TEST", dir.c_str()),
              (std::vector<std::string>{"LOOP", "LOOP2", "LOOP3"}));
    char name[ICV_NAME_MAX + 1];
    int flags = 0;
    ASSERT_EQ(icv_parse_name_dir("Loop//TRANSLIT", name, &flags, dir.c_str()), 0);
    EXPECT_STREQ(name, "TEST");
    EXPECT_EQ(flags, CONV_NON_ID_TRANSLIT);
    // The first file read holds: other.aliases comes after loop.aliases.
    EXPECT_EQ(std::string(icv_alias_problems(dir.c_str())),
              dir.file("other.aliases") + ":1: LOOP stands for TEST already; line ignored");
    // Neither a hidden file nor another suffix, nor another directory's names.
    EXPECT_FALSE(opens("HIDDEN", "TEST", dir.c_str()));
    EXPECT_FALSE(opens("NOTES", "TEST", dir.c_str()));
    EXPECT_FALSE(opens("LOOP", "TEST", FW_FIXTURE_DIR));
    EXPECT_TRUE(aliases_of("TEST", FW_FIXTURE_DIR).empty());
    // The built-in aliases stay, first.
    EXPECT_EQ(aliases_of("UTF-8", dir.c_str()), std::vector<std::string>{"UTF8"});
}

TEST(FrameworkAliasFiles, ALineThatCannotBeTakenIsIgnoredWithItsReason) {
    struct bad_line {
        std::string line;
        std::string reason;
    };
    const std::vector<bad_line> lines = {
        {"alias UTF8 TEST", "UTF8 stands for UTF-8 already"},
        {"alias BIG5 TEST", "BIG5 is a name that other aliases stand for"},
        {"alias X BIG-5", "BIG-5 is itself an alias, of BIG5"},
        {"alias GOOD TEST", ""},
        {"alias TEST GOOD", "TEST is a name that other aliases stand for"},
        {"alias Y GOOD", "GOOD is itself an alias, of TEST"},
        {"alias T t", "T cannot stand for itself"},
        {"module A B", "'module A B' is not 'alias ALIAS NAME'"},
        {"alias A", "'alias A' is not 'alias ALIAS NAME'"},
        {"alias A B C", "'alias A B C' is not 'alias ALIAS NAME'"},
        {"ALIAS A TEST", "'ALIAS A TEST' is not 'alias ALIAS NAME'"},
        {"alias ../x TEST", "'../x' is not an encoding name"},
        {"alias A " + std::string(129, 'B'), "is not an encoding name"},
        {"alias A\x1B[2J TEST", "'A\\x1B[2J' is not an encoding name"},
        {std::string("alias Z\0 TEST", 13), "a NUL byte"},
    };
    module_dir dir;
    std::string text;
    for (const bad_line &l : lines) {
        text += l.line + "\r\n";
    }
    fwtest::write_file(dir.file("x.aliases"), text);
    const std::string problems = icv_alias_problems(dir.c_str());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = dir.file("x.aliases") + ":" + std::to_string(i + 1) + ": ";
        if (lines[i].reason.empty()) {
            EXPECT_FALSE(contains(problems, where)) << problems;
        } else {
            EXPECT_TRUE(contains(problems, where)) << lines[i].line << "\n" << problems;
            EXPECT_TRUE(contains(problems, lines[i].reason)) << lines[i].line << "\n" << problems;
        }
    }
    EXPECT_TRUE(opens("GOOD", "TEST", dir.c_str())) << icv_open_error();
    EXPECT_FALSE(opens("Y", "TEST", dir.c_str()));
    // The open says what may be why the name is unknown.
    EXPECT_TRUE(contains(icv_open_error(), "alias files had lines ignored: " +
                                               dir.file("x.aliases") + ":1: UTF8 stands for"))
        << icv_open_error();
    for (const char c : problems) {
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) << problems;
    }
}

TEST(FrameworkAliasFiles, AFileThatCannotBeReadIsIgnoredWithItsReason) {
    module_dir dir;
    ASSERT_EQ(mkdir(dir.file("dir.aliases").c_str(), 0700), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("gone.aliases").c_str()), 0);
    fwtest::write_file(dir.file("huge.aliases"),
                       "alias HUGE TEST\n" + std::string(1 << 16, '#') + "\n");
    fwtest::write_file(dir.file("ok.aliases"), "alias OK TEST\n");
    const std::string problems = icv_alias_problems(dir.c_str());
    EXPECT_TRUE(contains(problems, dir.file("dir.aliases") + ": not a regular file; ignored"))
        << problems;
    EXPECT_TRUE(contains(problems, dir.file("gone.aliases") +
                                       ": cannot be read (No such file or directory); ignored"))
        << problems;
    EXPECT_TRUE(contains(problems, dir.file("huge.aliases") + ": larger than 65536 bytes; ignored"))
        << problems;
    EXPECT_TRUE(opens("OK", "TEST", dir.c_str())) << icv_open_error();
    EXPECT_FALSE(opens("HUGE", "TEST", dir.c_str()));
    // No module directory at all: no names of its own, no problems.
    EXPECT_STREQ(icv_alias_problems((dir.path() + "/none").c_str()), "");
}

TEST(FrameworkAliasFiles, ManyProblemsAreCountedBeyondTheFirstTwenty) {
    module_dir dir;
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "junk\n";
    }
    fwtest::write_file(dir.file("junk.aliases"), text);
    const std::string problems = icv_alias_problems(dir.c_str());
    EXPECT_TRUE(contains(problems, ":20: 'junk'")) << problems;
    EXPECT_FALSE(contains(problems, ":21: ")) << problems;
    EXPECT_TRUE(contains(problems, "\n... and 10 more problems")) << problems;
}

// icvconv converts by a directory's alias and lists it with the built-in
// ones; what was ignored goes to standard error.
TEST(FrameworkAliasFiles, IcvconvUsesAndListsThem) {
    module_dir dir;
    fwtest::write_file(dir.file("loop.aliases"), "alias LOOP TEST\nalias LOOP\n");
    fwtest::write_file(dir.file("in"), "ab");
    const auto converted = fwtest::run(
        {FW_ICVCONV, "--module-dir=" + dir.path(), "-f", "loop", "-t", "Loop", dir.file("in")});
    EXPECT_EQ(converted.exit_status, 0) << converted.err;
    EXPECT_EQ(converted.out, "ab");
    const auto listed = fwtest::run({FW_ICVCONV, "--list", "--module-dir=" + dir.path()});
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_EQ(listed.out, "TEST -> TEST\n\nAliases:\n  TEST: LOOP\n");
    EXPECT_EQ(listed.err, "icvconv: warning: lines of the alias files in " + dir.path() +
                              " were ignored:\n" + dir.file("loop.aliases") +
                              ":2: 'alias LOOP' is not 'alias ALIAS NAME'; line ignored\n");
}

// icvconv reads -f and -t with the aliases of the directory it converts
// with, wherever --module-dir stands, not with those of the default
// directory (ICV_MODULE_DIR here), which may mean something else by them.
TEST(FrameworkAliasFiles, IcvconvReadsNamesInItsModuleDirectory) {
    fwtest::temp_dir defaults;
    fwtest::write_file(defaults.file("in"), "ab");
    struct row {
        const char *default_aliases; // the default directory's
        const char *own_aliases;     // --module-dir's
        bool dir_first;              // --module-dir before -f and -t
        bool converts;
    };
    const row rows[] = {
        // The default directory's meaning would find no module.
        {"alias LOOP OTHER\n", "alias LOOP TEST\n", false, true},
        {"alias LOOP OTHER\n", "alias LOOP TEST\n", true, true},
        // An alias only the default directory has is no name in DIR.
        {"alias LOOP TEST\n", "", false, false},
    };
    for (const row &r : rows) {
        module_dir own; // fresh: a directory's files are read once a process
        fwtest::write_file(defaults.file("d.aliases"), r.default_aliases);
        fwtest::write_file(own.file("own.aliases"), r.own_aliases);
        std::vector<std::string> argv{FW_ICVCONV, "-f", "loop", "-t", "LOOP", defaults.file("in")};
        argv.insert(argv.begin() + (r.dir_first ? 1 : 5), "--module-dir=" + own.path());
        fwtest::run_options env;
        env.env = {"ICV_MODULE_DIR=" + defaults.path()};
        const auto result = fwtest::run(argv, env);
        const std::string shown = r.default_aliases + std::string(" / ") + r.own_aliases;
        EXPECT_EQ(result.exit_status, r.converts ? 0 : 1) << shown << result.err;
        EXPECT_EQ(result.out, r.converts ? "ab" : "") << shown;
    }
}

} // namespace
