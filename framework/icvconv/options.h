// The command line of icvconv.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace icvconv {

// Exit status of a usage error, as iconv(1) and sysexits.h have it.
inline constexpr int EXIT_USAGE = 64;

// Largest --chunk-size; only the part of a chunk that a read fills is touched.
inline constexpr std::size_t MAX_CHUNK_SIZE = std::size_t{1} << 30;

struct options {
    std::string from = "UCS-2BE"; // as modules are filed under (icv_parse_name)
    std::string to = "BIG5";
    bool from_given = false;
    bool from_locale = false; // without -f, the locale's character set was taken
    // Why -f or -t is not a valid name (the library's message); empty: it is.
    std::string from_error;
    std::string to_error;
    std::string output;              // empty: standard output
    std::string module_dir;          // empty: the framework's default
    std::vector<std::string> inputs; // empty: standard input
    int flags = 0;
    // //IGNORE: icvconv drops illegal input itself, and anything omitted makes
    // the run fail once everything was written, as with iconv(1).
    bool ignore = false;
    std::size_t chunk_size = 64 * 1024;
    bool verbose = false;
    bool silent = false;
    bool progress = false;
    bool list = false;
    bool guess = false; // --guess: the variant report instead of a conversion
    bool help = false;
    bool version = false;
};

// Parses argv; on a usage error prints it to standard error and returns false.
bool parse_options(int argc, char **argv, options &opts);

void print_help(const char *program);
void print_version();

} // namespace icvconv
