// Where icvconv finds its modules: beside the library it runs with (here the
// build tree, laid out as an install tree), the environment, --module-dir; and
// --module-dir refused where the caller must not choose the code loaded.
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "icv/framework.h"
#include "subprocess.h"

namespace {

using fwtest::run;
using fwtest::run_options;

// é A € as UCS-2BE: BIG5 lacks é and the module's table lacks €.
const std::string LACKING("\x00\xe9\x00\x41\x20\xac", 6);

run_options input(const fwtest::temp_dir &dir) {
    const std::string path = dir.file("in.ucs2be");
    fwtest::write_file(path, LACKING);
    run_options opts;
    opts.stdin_path = path;
    opts.env = {std::string(ICV_MODULE_DIR_ENV) + "="};
    return opts;
}

TEST(ModuleSearch, IcvconvFromTheBuildTreeFindsItsModulesAndPlugin) {
    fwtest::temp_dir dir;
    const auto plain = run({FW_ICVCONV}, input(dir));
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_EQ(plain.out, "?A?");
    const auto translit = run({FW_ICVCONV, "--non-identical=translit"}, input(dir));
    EXPECT_EQ(translit.exit_status, 0) << translit.err;
    EXPECT_EQ(translit.out, "eAEUR");
}

TEST(ModuleSearch, EnvironmentAndOptionStillChooseTheDirectory) {
    fwtest::temp_dir dir;
    run_options opts = input(dir);
    opts.env = {std::string(ICV_MODULE_DIR_ENV) + "=" + dir.path()};
    const auto from_env = run({FW_ICVCONV}, opts);
    EXPECT_EQ(from_env.exit_status, 1);
    EXPECT_NE(from_env.err.find(dir.path() + "/UCS-2BE%BIG5.so"), std::string::npos)
        << from_env.err;
    const auto from_option = run({FW_ICVCONV, "--module-dir=" FW_MODULE_DIR}, opts);
    EXPECT_EQ(from_option.exit_status, 0) << from_option.err;
    EXPECT_EQ(from_option.out, "?A?");
}

// A set-group-id copy of icvconv runs in secure-execution mode (AT_SECURE).
TEST(ModuleSearch, SetIdIcvconvRefusesTheModuleDirOption) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a set-group-id program";
    }
    fwtest::temp_dir dir;
    chmod(dir.path().c_str(), 0755);
    auto set_gid_copy = [&](const char *program, const std::string &name) {
        const std::string copy = dir.file(name);
        fwtest::write_file(copy, fwtest::read_file(program));
        EXPECT_EQ(chown(copy.c_str(), 0, 65534), 0);
        EXPECT_EQ(chmod(copy.c_str(), 02755), 0);
        return copy;
    };
    if (run({set_gid_copy(FW_SECURE_HELPER, "helper")}).out.rfind("secure=1", 0) != 0) {
        GTEST_SKIP() << "set-group-id has no effect here (nosuid mount?)";
    }
    const std::string copy = set_gid_copy(FW_ICVCONV, "icvconv");

    const auto refused = run({copy, "--module-dir=" FW_MODULE_DIR}, input(dir));
    EXPECT_EQ(refused.exit_status, 1) << refused.out;
    EXPECT_NE(refused.err.find("--module-dir is refused"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");

    const auto list = run({copy, "-l", "--module-dir=" FW_MODULE_DIR}, input(dir));
    EXPECT_EQ(list.exit_status, 1);
    EXPECT_EQ(list.out, "");

    // Its own module directory still serves it.
    const auto own = run({copy}, input(dir));
    EXPECT_EQ(own.exit_status, 0) << own.err;
    EXPECT_EQ(own.out, "?A?");
}

} // namespace
