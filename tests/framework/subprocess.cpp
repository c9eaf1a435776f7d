/*
 * Runs a program in a child process and collects its output, exit status, signal and peak memory,
 * with helpers for whole files and temporary directories. The parent prepares paths and
 * environment, forks, and the child sets up descriptors, signals and limits before execve. Output
 * goes through files, or through a pseudo-terminal for stderr on request. The parent drains the
 * terminal first, then reaps the child, and only then reads the files, when they are complete.
 */
#include "subprocess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fwtest {
namespace {

// The environment of this process with `extra` added, in the C locale unless
// `extra` names another: what a program does does not depend on the locale
// the tests were started in.
std::vector<std::string> merged_environment(std::vector<std::string> extra) {
    const bool locale_given = std::any_of(extra.begin(), extra.end(), [](const auto &x) {
        return x.rfind("LC_", 0) == 0 || x.rfind("LANG=", 0) == 0;
    });
    if (!locale_given) {
        extra.push_back("LC_ALL=C");
    }
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Inherited locale variables are dropped even when extra names a locale. Otherwise an
        // inherited LC_ALL would override a LANG given by the caller.
        if (name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0) {
            continue;
        }
        // The = is part of the comparison, so an entry for PATHX does not displace PATH.
        const bool overridden = std::any_of(extra.begin(), extra.end(), [&](const auto &x) {
            return x.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!overridden) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers refer into the given strings, which must stay alive and unchanged until execve. The
// closing null marks the end of the list.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (auto &s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// Runs after the fork and leaves only through execve or _exit, so the runner's exit handlers and
// buffered output are not processed a second time. Status 127 reports a failed setup or a failed
// execve; argv[0] must be a path, since PATH is not searched.
[[noreturn]] void child(std::vector<std::string> argv, std::vector<std::string> env,
                        const run_options &opts, const std::string &out_path,
                        const std::string &err_path, int terminal) {
    // -2 means that no input was asked for and -1 that open failed. In the first case descriptor 0
    // is closed, so the program starts without standard input.
    const int in = opts.stdin_path.empty() ? -2 : open(opts.stdin_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err =
        terminal >= 0 ? terminal : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in == -1 || out < 0 || err < 0) {
        _exit(127);
    }
    dup2(out, 1);
    dup2(err, 2);
    if (in >= 0) {
        dup2(in, 0);
    } else {
        close(0);
    }
    // Signals as a fresh process has them, whatever the test runner ignores.
    for (int sig = 1; sig < NSIG; ++sig) {
        signal(sig, SIG_DFL);
    }
    // The blocked-signal mask survives execve, as ignored signals do, so it has to be cleared as
    // well.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core = {0, 0}; // a test that kills the program wants no core file
    setrlimit(RLIMIT_CORE, &no_core);
    // A negative value leaves the limit as inherited, while 0 is a real limit. Writing past it
    // raises SIGXFSZ, which ends a program that keeps the default action restored above.
    if (opts.file_size_limit >= 0) {
        const rlimit limit = {static_cast<rlim_t>(opts.file_size_limit),
                              static_cast<rlim_t>(opts.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    execve(args[0], args.data(), envp.data());
    _exit(127);
}

} // namespace

run_result run(const std::vector<std::string> &argv, const run_options &opts) {
    temp_dir scratch;
    const std::string out_path = opts.stdout_path.empty() ? scratch.file("out") : opts.stdout_path;
    const std::string err_path = scratch.file("err");
    const auto env = merged_environment(opts.env);

    int master = -1;
    int terminal = -1;
    if (opts.stderr_on_terminal && openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        child(argv, env, opts, out_path, err_path, terminal);
    }
    run_result result;
    // The child has not been reaped yet, so pid still belongs to it even if it has already ended.
    if (opts.while_running) {
        opts.while_running(pid);
    }
    // The parent must give up its own copy of the terminal side, or reading from master would
    // never come to an end.
    if (terminal >= 0) {
        // Drain the terminal while the program runs, so that it never blocks on it.
        close(terminal);
        char buf[4096];
        ssize_t n;
        // Once the last terminal descriptor is closed, Linux reports EIO here, which ends the
        // loop; an interrupted read is retried.
        while ((n = read(master, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) {
                result.err.append(buf, static_cast<std::size_t>(n));
            }
        }
        close(master);
    }
    int status = 0;
    rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // A program killed by a signal gives exit_status -1 and the signal number; a normal exit gives
    // its status and signal 0.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.max_rss_kib = usage.ru_maxrss;
    // With a path chosen by the caller, out stays empty and the file is left for the caller to
    // read.
    if (opts.stdout_path.empty()) {
        result.out = read_file(out_path);
    }
    if (terminal < 0) {
        result.err = read_file(err_path);
    }
    return result;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

void write_file(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

temp_dir::temp_dir() {
    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "icv-fw-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    }
    path_ = pattern;
}

temp_dir::~temp_dir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> temp_dir::entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets callers compare the names with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace fwtest
