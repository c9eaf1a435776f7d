// The command line of icvconv.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace icvconv {

struct options {
    std::string from = "UCS-2BE";
    std::string to = "BIG5";
    std::string output;              // empty: standard output
    std::string module_dir;          // empty: the framework's default
    std::vector<std::string> inputs; // empty: standard input
    int flags = 0;
    std::size_t chunk_size = 64 * 1024;
    bool verbose = false;
    bool progress = false;
    bool list = false;
    bool help = false;
    bool version = false;
};

// Parses argv; on a usage error prints it to standard error and returns false.
bool parse_options(int argc, char **argv, options &opts);

void print_help(const char *program);
void print_version();

} // namespace icvconv
