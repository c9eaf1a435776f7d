// icvconv: converts files between encodings through the conversion modules,
// in the manner of iconv(1), in constant memory whatever the input size.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "display.h"
#include "icv/converter.hpp"
#include "input_sniff.h"
#include "list_conversions.h"
#include "options.h"
#include "output_sink.h"
#include "progress.h"
#include "stream_conversion.h"
#include "variant_report.h"

namespace icvconv {
namespace {

// Output is written in blocks of about this size.
constexpr std::size_t WRITE_BYTES = 64 * 1024;

// A failure tied to one input: what() starts with the input's name.
class input_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An input that cannot be opened: as with iconv(1), the others are still
// converted and the run fails at the end.
class unopenable_input : public input_error {
  public:
    using input_error::input_error;
};

// A standard descriptor closed when icvconv starts must not be taken by a
// file that icvconv opens (the temporary output read back as the input, say):
// it is held by /dev/null opened in the other direction, so that using it
// fails with EBADF as it would have.
void hold_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
            if (held != fd) {
                _exit(1); // nothing can be reported, and nothing was touched
            }
        }
    }
}

class input_file {
  public:
    explicit input_file(const std::string &path) : name_(path == "-" ? "standard input" : path) {
        if (path != "-") {
            fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) {
                throw unopenable_input(shown(name_) + ": " + std::strerror(errno));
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
    [[noreturn]] void fail(int err) const {
        throw input_error(shown(name_) + ": " + std::strerror(err));
    }

    int fd_ = 0;
    std::string name_;
    std::int64_t size_ = -1;
};

// The warning that input read in the source icvconv chose by itself looks
// like another encoding (UCS-2BE input like ASCII or UTF-8, the locale's
// UTF-8 like UCS-2): given at most once per run, from the start of the first
// input that looks so.
class encoding_check {
  public:
    explicit encoding_check(const options &opts)
        : wanted_(!opts.from_given && !opts.silent), from_(opts.from),
          from_locale_(opts.from_locale) {}

    void begin() {
        sample_.clear();
        checked_ = false;
    }
    void add(std::string_view data) {
        if (wanted_ && !checked_) {
            sample_.append(data.substr(0, SNIFF_BYTES - sample_.size()));
        }
    }
    // Called when the sample is full, and at the end of the input.
    void check(const std::string &input_name) {
        if (!wanted_ || checked_) {
            return;
        }
        checked_ = true;
        if (from_locale_ ? !looks_like_ucs2(sample_) : !looks_like_ascii_or_utf8(sample_)) {
            return;
        }
        if (from_locale_) {
            std::fprintf(stderr,
                         "icvconv: warning: %s looks like UCS-2 text, not %s (the locale's "
                         "character set, the source encoding without -f); name its encoding "
                         "with -f, for example -f UCS-2BE\n",
                         shown(input_name).c_str(), shown(from_).c_str());
        } else {
            std::fprintf(stderr,
                         "icvconv: warning: %s looks like ASCII or UTF-8 text, not UCS-2BE (the "
                         "source encoding without -f in this locale); name its encoding with "
                         "-f, for example -f UTF-8\n",
                         shown(input_name).c_str());
        }
        wanted_ = false;
    }
    bool full() const { return sample_.size() >= SNIFF_BYTES; }

  private:
    bool wanted_;
    std::string from_;
    bool from_locale_;
    bool checked_ = false; // this input's sample was looked at
    std::string sample_;
};

// Converts one input as a stream of its own, chunk by chunk, in pieces.
void convert_input(stream_conversion &stream, encoding_check &check, const std::string &path,
                   output_sink &out, const options &opts, char *chunk) {
    input_file in(path);
    progress_bar bar(opts.progress, shown(in.name()), in.size());
    std::string converted;
    std::uint64_t read_so_far = 0;
    stream.begin(in.name());
    check.begin();
    try {
        for (;;) {
            const std::size_t n = in.read(chunk, opts.chunk_size);
            if (n == 0) {
                break;
            }
            read_so_far += n;
            check.add(std::string_view(chunk, n));
            if (check.full()) {
                check.check(in.name());
            }
            for (std::size_t done = 0; done < n; done += PIECE_BYTES) {
                stream.feed(std::string_view(chunk + done, std::min(PIECE_BYTES, n - done)),
                            converted);
                if (converted.size() >= WRITE_BYTES) {
                    out.write(converted.data(), converted.size());
                    converted.clear();
                }
            }
            bar.update(read_so_far);
        }
        check.check(in.name());
        stream.finish(converted);
        out.write(converted.data(), converted.size());
    } catch (const icv::conversion_error &e) {
        check.check(in.name());
        // What came before the error still reaches standard output, as with iconv(1).
        out.write(converted.data(), converted.size());
        throw input_error(shown(in.name()) + ": " + e.what());
    }
}

int open_failure(const options &opts) {
    std::fprintf(stderr, "icvconv: conversion from %s to %s is not available: %s\n",
                 opts.from.c_str(), opts.to.c_str(), icv_open_error());
    return 1;
}

std::string place(const input_position &at) {
    return std::string(at.exact ? "at" : "at or after") + " byte offset " +
           std::to_string(at.offset) + " of " + shown(at.input);
}

// What became of the characters the target lacks, by policy.
const char *treatment(int flags, bool no_plugin) {
    if (flags & CONV_NON_ID_DISCARD) {
        return "omitted";
    }
    if (flags & CONV_NON_ID_REPLACE_HEX) {
        return "written as NI-- escapes";
    }
    if ((flags & CONV_NON_ID_TRANSLIT) && no_plugin) {
        return "replaced with \"?\" (no transliteration plug-in was found)";
    }
    if (flags & CONV_NON_ID_TRANSLIT) {
        return "transliterated (\"?\" where no approximation is known)";
    }
    return "replaced with \"?\"";
}

// Transliteration was asked for, but the module found no plug-in of its own
// install: the open succeeds and "?" is written as without it, so say so.
bool warn_if_no_plugin(const options &opts, const icv::converter &conv) {
    const bool missing =
        (opts.flags & CONV_NON_ID_TRANSLIT) != 0 && icv_translit_loaded(conv.native_handle()) == 0;
    if (missing && !opts.silent) {
        std::fprintf(stderr,
                     "icvconv: warning: no transliteration plug-in was found for %s -> %s: "
                     "characters %s lacks are replaced with \"?\"\n",
                     opts.from.c_str(), opts.to.c_str(), opts.to.c_str());
    }
    return missing;
}

// The line about characters the target lacks, and for //IGNORE the lines
// about what was omitted, which make the run fail; returns the exit status.
int report(const options &opts, const conversion_report &r, bool no_plugin) {
    const bool omitting = (opts.flags & CONV_NON_ID_DISCARD) != 0;
    // -c and --non-identical=discard omit without a word, as iconv -c does.
    const bool wanted = opts.verbose || opts.ignore || (!opts.silent && !omitting);
    if (r.non_identical > 0 && wanted) {
        std::fprintf(stderr, "icvconv: %s that %s lacks %s %s, the first %s\n",
                     plural(r.non_identical, "character", "characters").c_str(), opts.to.c_str(),
                     r.non_identical == 1 ? "was" : "were", treatment(opts.flags, no_plugin),
                     place(*r.first_non_identical).c_str());
    } else if (opts.verbose) {
        std::fprintf(stderr, "icvconv: 0 characters replaced\n");
    }
    if (r.first_illegal_omitted) {
        std::fprintf(stderr, "icvconv: illegal input was omitted, the first %s\n",
                     place(*r.first_illegal_omitted).c_str());
    }
    const bool omitted = r.first_illegal_omitted || (omitting && r.non_identical > 0);
    return opts.ignore && omitted ? 1 : 0;
}

// Room for one chunk, mapped rather than allocated so that only the pages
// that reads fill are ever touched, whatever the allocator does.
struct unmap {
    std::size_t size;
    void operator()(char *p) const { munmap(p, size); }
};
using chunk_ptr = std::unique_ptr<char, unmap>;

chunk_ptr chunk_buffer(std::size_t size) {
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::runtime_error("cannot allocate a chunk of " + std::to_string(size) +
                                 " bytes: " + std::strerror(errno));
    }
    return chunk_ptr(static_cast<char *>(p), unmap{size});
}

// Without -f, the source is the locale's character set when a module
// converts it to the target, as with iconv(1); else UCS-2BE. The locale is
// read with its own handle: icvconv's messages stay in the C locale.
void choose_default_source(options &opts) {
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return;
    }
    char name[ICV_NAME_MAX + 1];
    int suffix_flags = 0;
    const char *codeset = nl_langinfo_l(CODESET, locale);
    if (codeset != nullptr &&
        icv_parse_name_dir(codeset, name, &suffix_flags,
                           opts.module_dir.empty() ? nullptr : opts.module_dir.c_str()) == 0 &&
        std::strcmp(name, opts.from.c_str()) != 0) {
        try {
            icv::converter probe(opts.to, name, 0, opts.module_dir);
            opts.from = name;
            opts.from_locale = true;
        } catch (const std::system_error &) {
            // No module for it: UCS-2BE stays.
        }
    }
    freelocale(locale);
}

int run(options opts) {
    if (!opts.from_given && opts.to_error.empty()) {
        choose_default_source(opts);
    }
    for (const std::string *error : {&opts.from_error, &opts.to_error}) {
        if (!error->empty()) {
            std::fprintf(stderr, "icvconv: %s\n", error->c_str());
            return 1;
        }
    }
    std::unique_ptr<icv::converter> conv;
    try {
        conv = std::make_unique<icv::converter>(opts.to, opts.from, opts.flags, opts.module_dir);
    } catch (const std::system_error &) {
        return open_failure(opts);
    }
    const bool no_plugin = warn_if_no_plugin(opts, *conv);
    try {
        std::unique_ptr<output_sink> out = opts.output.empty()
                                               ? std::make_unique<output_sink>()
                                               : std::make_unique<output_sink>(opts.output);
        const auto chunk = chunk_buffer(opts.chunk_size);
        conversion_report totals;
        stream_conversion stream(
            *conv,
            [&opts](int flags) {
                return icv::converter(opts.to, opts.from, flags, opts.module_dir);
            },
            opts.ignore, totals);
        encoding_check check(opts);
        const std::vector<std::string> stdin_only{"-"};
        bool unopened = false;
        for (const std::string &path : opts.inputs.empty() ? stdin_only : opts.inputs) {
            try {
                convert_input(stream, check, path, *out, opts, chunk.get());
            } catch (const unopenable_input &e) {
                std::fprintf(stderr, "icvconv: %s\n", e.what());
                unopened = true;
            }
        }
        if (unopened) {
            report(opts, totals, no_plugin);
            return 1; // and -o FILE is left as it was: the conversion is not whole
        }
        out->commit();
        return report(opts, totals, no_plugin);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "icvconv: %s\n", e.what());
        return 1;
    }
}

} // namespace
} // namespace icvconv

int main(int argc, char **argv) {
    // Nothing icvconv does needs privilege, and made set-user-ID or
    // set-group-ID it would read and write any file with the owner's rights
    // for whoever runs it: in secure-execution mode it does not start.
    if (getauxval(AT_SECURE) != 0) {
        std::fputs("icvconv: refusing to run set-user-ID or set-group-ID (secure-execution "
                   "mode): it would read and write files with rights its user lacks; remove "
                   "the set-ID bits\n",
                   stderr);
        return 1;
    }
    icvconv::hold_closed_standard_descriptors();
    icvconv::options opts;
    if (!icvconv::parse_options(argc, argv, opts)) {
        return icvconv::EXIT_USAGE;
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
    if (opts.guess) {
        return icvconv::report_variants(opts.inputs, opts.module_dir);
    }
    return icvconv::run(opts);
}
