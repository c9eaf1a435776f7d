// icvconv: converts files between encodings through the conversion modules,
// in the manner of iconv(1), in constant memory whatever the input size.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "icv/converter.hpp"
#include "list_conversions.h"
#include "options.h"
#include "output_sink.h"
#include "progress.h"

namespace icvconv {
namespace {

// A failure tied to one input: what() starts with the input's name.
class input_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class input_file {
  public:
    explicit input_file(const std::string &path) : name_(path == "-" ? "standard input" : path) {
        if (path != "-") {
            fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) {
                fail(errno);
            }
        }
        struct stat st = {};
        if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = st.st_size;
        }
    }
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;
    ~input_file() {
        if (fd_ > 0) {
            close(fd_);
        }
    }

    // Fills buf with up to size bytes; 0 at the end of the input.
    std::size_t read(char *buf, std::size_t size) {
        for (;;) {
            const ssize_t n = ::read(fd_, buf, size);
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                fail(errno);
            }
        }
    }

    const std::string &name() const { return name_; }
    std::int64_t size() const { return size_; }

  private:
    [[noreturn]] void fail(int err) const { throw input_error(name_ + ": " + std::strerror(err)); }

    int fd_ = 0;
    std::string name_;
    std::int64_t size_ = -1;
};

// Converts one input as a stream of its own, chunk by chunk.
void convert_input(icv::converter &conv, const std::string &path, output_sink &out,
                   const options &opts, std::vector<char> &chunk) {
    input_file in(path);
    progress_bar bar(opts.progress, in.name(), in.size());
    std::string converted;
    std::uint64_t read_so_far = 0;
    conv.reset();
    try {
        for (;;) {
            const std::size_t n = in.read(chunk.data(), chunk.size());
            if (n == 0) {
                break;
            }
            read_so_far += n;
            conv.feed(std::string_view(chunk.data(), n), converted);
            out.write(converted.data(), converted.size());
            converted.clear();
            bar.update(read_so_far);
        }
        conv.finish(converted);
        out.write(converted.data(), converted.size());
    } catch (const icv::conversion_error &e) {
        // What came before the error still reaches standard output, as with iconv(1).
        out.write(converted.data(), converted.size());
        throw input_error(in.name() + ": " + e.what());
    }
}

int open_failure(const options &opts) {
    for (const std::string *name : {&opts.from, &opts.to}) {
        if (!icv_name_is_valid(name->c_str())) {
            std::fprintf(stderr,
                         "icvconv: invalid encoding name '%s': a name has 1 to 128 letters, "
                         "digits and -_.: and does not begin with '.' or contain '..'\n",
                         name->c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "icvconv: conversion from %s to %s is not available: %s\n",
                 opts.from.c_str(), opts.to.c_str(), icv_open_error());
    return 1;
}

int run(const options &opts) {
    std::unique_ptr<icv::converter> conv;
    try {
        conv = std::make_unique<icv::converter>(opts.to, opts.from, opts.flags, opts.module_dir);
    } catch (const std::system_error &) {
        return open_failure(opts);
    }
    try {
        std::unique_ptr<output_sink> out = opts.output.empty()
                                               ? std::make_unique<output_sink>()
                                               : std::make_unique<output_sink>(opts.output);
        std::vector<char> chunk(opts.chunk_size);
        std::uint64_t replaced = 0;
        const std::vector<std::string> stdin_only{"-"};
        for (const std::string &path : opts.inputs.empty() ? stdin_only : opts.inputs) {
            convert_input(*conv, path, *out, opts, chunk);
            replaced += conv->non_identical();
        }
        out->commit();
        if (opts.verbose) {
            std::fprintf(stderr, "icvconv: %llu characters replaced\n",
                         static_cast<unsigned long long>(replaced));
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "icvconv: %s\n", e.what());
        return 1;
    }
}

} // namespace
} // namespace icvconv

int main(int argc, char **argv) {
    icvconv::options opts;
    if (!icvconv::parse_options(argc, argv, opts)) {
        return 1;
    }
    // A module's code runs as soon as it is loaded: in a set-user-ID or
    // set-group-ID process the caller must not choose where it comes from.
    if (!opts.module_dir.empty() && getauxval(AT_SECURE) != 0) {
        std::fprintf(stderr, "icvconv: --module-dir is refused in a set-user-ID or set-group-ID "
                             "program\n");
        return 1;
    }
    if (opts.help) {
        icvconv::print_help("icvconv");
        return 0;
    }
    if (opts.version) {
        icvconv::print_version();
        return 0;
    }
    if (opts.list) {
        return icvconv::list_conversions(opts.module_dir);
    }
    return icvconv::run(opts);
}
