// Where icvconv writes: standard output, or a file that is changed only when
// the conversion succeeds.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "temp_file.h"

namespace icvconv {

// A failure to create, write or install the output; what() is the message.
class output_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class output_sink {
  public:
    // Standard output.
    output_sink();
    // The file at path, through any symbolic links (a dangling one gets its
    // target created). A new file, or a regular file that only this name
    // links to, without extended attributes and whose owner can be kept, is
    // written to a temporary file beside it that commit() renames into
    // place. Any other regular file (a read-only directory, another user's
    // file, hard links, attributes) is converted into a temporary file
    // elsewhere first and then written in place. A device or a pipe is
    // written directly.
    explicit output_sink(const std::string &path);
    output_sink(const output_sink &) = delete;
    output_sink &operator=(const output_sink &) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~output_sink();

    void write(const char *data, std::size_t size);
    // Makes the output final: flushes it and installs the file.
    void commit();

  private:
    enum class how { direct, replace, in_place };

    [[noreturn]] void fail(const std::string &what, int err) const;
    [[noreturn]] void fail_temp(int err) const;
    bool can_replace(const struct stat &target);
    void start_in_place();
    void commit_replace();
    void write_in_place();

    how how_ = how::direct;
    int fd_ = 1; // where write() goes
    bool owns_fd_ = false;
    std::string name_ = "standard output"; // shown in messages
    std::string dir_;                      // the target's directory and name in it
    std::string base_;
    bool existed_ = false;
    temp_file temp_;
    std::string temp_dir_; // the directory of temp_
    int target_fd_ = -1;   // in place: the target, opened for writing
    int mode_ = 0;         // permissions of a new file
};

} // namespace icvconv
