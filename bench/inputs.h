// The benchmark's inputs, built at run time as UCS-2BE bytes.
#ifndef BENCH_INPUTS_H
#define BENCH_INPUTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class input_kind {
    real,    // Traditional Chinese text of the zh_TW message catalogs
    cjk,     // characters drawn from the BIG5 table's ideographs and symbols
    ascii,   // English text of the same catalogs, ASCII only
    lacking, // the real text with about 5% Latin letters BIG5 lacks
};

inline constexpr input_kind all_kinds[] = {input_kind::real, input_kind::cjk, input_kind::ascii,
                                           input_kind::lacking};

const char *kind_name(input_kind kind);
bool parse_kind(const std::string &name, input_kind *kind);

// The text the real and ASCII inputs are cut from.
struct text_source {
    std::vector<uint16_t> chinese;
    std::vector<uint16_t> english;
    std::string description; // where the text came from, for the report
};

// The message catalogs in `catalog_dir`; the built-in generator's text when
// there are none.
text_source load_text_source(const std::string &catalog_dir);

// Directory of the zh_TW message catalogs that Debian packages install.
inline const char *const default_catalog_dir = "/usr/share/locale/zh_TW/LC_MESSAGES";

// `bytes` bytes (rounded down to whole characters) of UCS-2BE input of `kind`.
std::string make_input(input_kind kind, const text_source &source, size_t bytes);

// The one-shot rows' input: STRING_COUNT strings of STRING_CHARS characters
// of the real input, cut at even steps from across it.
inline constexpr size_t STRING_CHARS = 16;
inline constexpr size_t STRING_COUNT = 256;
std::vector<std::string> short_strings(const text_source &source);

// The characters the lacking input mixes in: Latin letters with diacritics
// that the module's table does not hold.
std::vector<uint16_t> lacking_characters();

} // namespace bench

#endif
