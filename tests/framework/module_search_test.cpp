// Where icvconv finds its modules: beside the library it runs with (here the
// build tree, laid out as an install tree), the environment, --module-dir;
// and a set-id icvconv, which refuses to start.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "icv/framework.h"
#include "subprocess.h"

namespace {

using fwtest::run;
using fwtest::run_options;

// é A € as UCS-2BE: BIG5 lacks é and the module's table lacks €.
const std::string LACKING("\x00\xe9\x00\x41\x20\xac", 6);

// The returned options name a file inside dir, so dir has to outlive the run. The entry in env
// replaces an inherited setting in merged_environment, which keeps the runner's own module
// directory out of the test.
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
    // One byte per character: 00E9 gives ?, 0041 gives A and 20AC gives ?.
    EXPECT_EQ(plain.out, "?A?");
    const auto translit = run({FW_ICVCONV, "--non-identical=translit"}, input(dir));
    EXPECT_EQ(translit.exit_status, 0) << translit.err;
    // Here é becomes e, A stays and € becomes EUR, so three characters give five bytes.
    EXPECT_EQ(translit.out, "eAEUR");
}

TEST(ModuleSearch, EnvironmentAndOptionStillChooseTheDirectory) {
    fwtest::temp_dir dir;
    run_options opts = input(dir);
    // The directory holds only in.ucs2be, so the run can succeed only by ignoring the variable.
    // The error has to name a path in this directory, which shows where the search went.
    opts.env = {std::string(ICV_MODULE_DIR_ENV) + "=" + dir.path()};
    const auto from_env = run({FW_ICVCONV}, opts);
    EXPECT_EQ(from_env.exit_status, 1);
    EXPECT_NE(from_env.err.find(dir.path() + "/UCS-2BE%BIG5.so"), std::string::npos)
        << from_env.err;
    // opts still carries the variable that made the previous run fail, so success here shows that
    // the option wins over the environment.
    const auto from_option = run({FW_ICVCONV, "--module-dir=" FW_MODULE_DIR}, opts);
    EXPECT_EQ(from_option.exit_status, 0) << from_option.err;
    EXPECT_EQ(from_option.out, "?A?");
}

// A set-group-id copy of icvconv run by root, and a set-user-id copy owned by
// root run by the user nobody, are secure-execution processes (AT_SECURE):
// icvconv refuses to start in them, touching no file, whatever it is asked.
TEST(ModuleSearch, SetIdIcvconvRefusesToStart) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make set-id programs";
    }
    fwtest::temp_dir dir;
    // mkdtemp creates the directory with mode 0700. Uid 65534 must be able to pass through it to
    // execute the copies.
    chmod(dir.path().c_str(), 0777);
    auto set_id_copy = [&](const char *program, const std::string &name, mode_t mode) {
        const std::string copy = dir.file(name);
        fwtest::write_file(copy, fwtest::read_file(program));
        // A set-group-id copy gets group 65534, because root running a copy of its own group would
        // gain no new id. The chown comes before the chmod, since changing the owner can clear the
        // set-id bits.
        EXPECT_EQ(chown(copy.c_str(), 0, mode == 02755 ? 65534 : 0), 0);
        EXPECT_EQ(chmod(copy.c_str(), mode), 0);
        return copy;
    };
    // The helper is a probe: its output starts with secure=1 only if the kernel honours the bit on
    // this file system. Without that, the checks below would say nothing about the refusal.
    if (run({set_id_copy(FW_SECURE_HELPER, "helper", 02755)}).out.rfind("secure=1", 0) != 0) {
        GTEST_SKIP() << "set-group-id has no effect here (nosuid mount?)";
    }
    const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534",
                                                "--regid=65534", "--clear-groups"};
    auto nobody = [&](std::vector<std::string> args) {
        args.insert(args.begin(), as_nobody.begin(), as_nobody.end());
        return args;
    };
    const std::string set_uid_helper = set_id_copy(FW_SECURE_HELPER, "uid-helper", 04755);
    // False when setpriv is missing or the helper does not report secure mode under uid 65534. The
    // test then goes on with the set-group-id copy alone.
    const bool nobody_runs_it = access(as_nobody[0].c_str(), X_OK) == 0 &&
                                run(nobody({set_uid_helper})).out.rfind("secure=1", 0) == 0;

    // Each element is the start of a command line. The path of the copy comes last, after any
    // setpriv arguments, so program.back() names it in both forms.
    std::vector<std::vector<std::string>> programs = {{set_id_copy(FW_ICVCONV, "gid", 02755)}};
    if (nobody_runs_it) {
        programs.push_back(nobody({set_id_copy(FW_ICVCONV, "uid", 04755)}));
    } else {
        std::printf("the user nobody cannot run a set-user-id copy here: set-group-id only\n");
    }
    const std::string secret = dir.file("secret");
    // The content is a valid UCS-2BE A, so a copy that did start would have something to convert
    // into the file named by -o.
    fwtest::write_file(secret, std::string("\x00\x41", 2));
    chmod(secret.c_str(), 0600);
    for (const auto &program : programs) {
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"-o", dir.file("written"), secret},
              std::vector<std::string>{"--module-dir=" FW_MODULE_DIR},
              {"--help"},
              {"-l"}}) {
            std::vector<std::string> argv = program;
            argv.insert(argv.end(), args.begin(), args.end());
            const auto r = run(argv, input(dir));
            EXPECT_EQ(r.exit_status, 1) << program.back() << " " << args[0];
            EXPECT_EQ(r.err, "icvconv: refusing to run set-user-ID or set-group-ID "
                             "(secure-execution mode): it would read and write files with "
                             "rights its user lacks; remove the set-ID bits\n");
            EXPECT_EQ(r.out, "");
            // Checked after each run, so a failure points at the command line that created the
            // file.
            EXPECT_NE(access(dir.file("written").c_str(), F_OK), 0) << "a file was written";
        }
    }
}

} // namespace
