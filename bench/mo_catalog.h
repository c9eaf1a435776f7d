// Reading gettext message catalogs (.mo files) and their UTF-8 text, the
// source of the benchmark's real text.
#ifndef BENCH_MO_CATALOG_H
#define BENCH_MO_CATALOG_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One message of a catalog: the original text and its translation (plural
// forms joined by newlines).
struct mo_message {
    std::string original;
    std::string translation;
};

// The messages of a .mo file, its header entry left out. Empty when the file
// cannot be read, is no catalog, or declares a character set other than UTF-8.
std::vector<mo_message> read_mo_catalog(const std::string &path);

// The .mo files of a directory, sorted by name so that the text is the same
// from run to run.
std::vector<std::string> list_mo_files(const std::string &dir);

// Appends the BMP characters of UTF-8 text as code units. Malformed sequences
// are skipped byte by byte; characters beyond the BMP, surrogates, NUL, the
// byte-order mark and the non-characters U+FFFE/U+FFFF are left out, so that
// every converter sees plain characters.
void append_utf8_as_bmp(const std::string &utf8, std::vector<uint16_t> &units);

} // namespace bench

#endif
