// Runs a program for the command-line tests and collects what it did.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fwtest {

struct run_options {
    std::string stdin_path = "/dev/null"; // empty: standard input is closed
    std::string stdout_path;              // empty: captured into run_result::out
    std::vector<std::string> env;         // NAME=VALUE added to the environment
    long file_size_limit = -1;            // RLIMIT_FSIZE in bytes, -1: unchanged
    bool stderr_on_terminal = false;
    // Called with the program's process id while it runs (to signal it, say).
    std::function<void(pid_t)> while_running;
};

struct run_result {
    int exit_status = -1; // -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string out;
    std::string err;
    long max_rss_kib = 0;
};

run_result run(const std::vector<std::string> &argv, const run_options &opts = {});

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class temp_dir {
  public:
    temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    ~temp_dir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::vector<std::string> entries() const;

  private:
    std::string path_;
};

} // namespace fwtest
