// Where icvconv writes: standard output, or a file that is replaced only when
// the conversion succeeds.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <sys/types.h>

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
    // The file at path. A regular file (or a new one) is written to a
    // temporary file beside it that commit() renames into place; any other
    // kind of file (a device, a pipe) is written directly.
    explicit output_sink(const std::string &path);
    output_sink(const output_sink &) = delete;
    output_sink &operator=(const output_sink &) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~output_sink();

    void write(const char *data, std::size_t size);
    // Makes the output final: flushes it and installs the file.
    void commit();

    const std::string &name() const { return name_; }

  private:
    [[noreturn]] void fail(const std::string &what, int err) const;

    int fd_ = 1;
    bool owns_fd_ = false;
    std::string name_ = "standard output";
    std::string target_;      // the file a temporary file replaces
    std::string temp_;        // empty: writing directly
    int mode_ = 0;            // permissions of the installed file
    bool keep_owner_ = false; // replacing a file: give the new one its owner
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

} // namespace icvconv
