// The temporary file that icvconv writes its output to before the target is
// changed. Every signal whose default action ends the process removes it
// first (SIGKILL cannot be caught); there is at most one at a time.
#pragma once

#include <csignal>
#include <string>

namespace icvconv {

class temp_file {
  public:
    temp_file() = default;
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;
    // Removes the file unless it was renamed or kept.
    ~temp_file();

    // Creates ".BASE.icvconv-XXXXXX" (BASE cut so that the name fits the
    // directory's NAME_MAX) in the directory dir_fd, which it then owns (and
    // closes at once when it fails). False with errno set when it cannot.
    bool create(int dir_fd, const std::string &base);

    int fd() const { return fd_; }
    int dir_fd() const { return dir_fd_; }
    const std::string &name() const { return name_; }

    // The file now has another name (or was removed): it is no longer ours
    // to remove.
    void release();
    // Closes the file and leaves it where it is, for the user to take.
    void keep();
    // Closes and removes the file now.
    void remove();

  private:
    void close_fd();

    int dir_fd_ = -1;
    int fd_ = -1;
    std::string name_;
};

// Blocks the signals that would end the process, for as long as the object
// lives (while the target is written in place, so that it is never left half
// rewritten by one); they are delivered when it goes.
class fatal_signals_blocked {
  public:
    fatal_signals_blocked();
    fatal_signals_blocked(const fatal_signals_blocked &) = delete;
    fatal_signals_blocked &operator=(const fatal_signals_blocked &) = delete;
    ~fatal_signals_blocked();

  private:
    sigset_t old_;
};

} // namespace icvconv
