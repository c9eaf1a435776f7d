// The converters the benchmark sets side by side: the module, the host's
// glibc iconv, ICU and a plain copy as the physical reference.
#ifndef BENCH_PEERS_H
#define BENCH_PEERS_H

#include "module_api.h"

#include <unicode/ucnv.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace bench {

// What converting one text did.
struct conversion {
    size_t written = 0;
    size_t replaced = 0; // characters written as a substitute, as the converter counts them
};

// Converts a whole UCS-2BE text into `out` (room for `room` bytes), `piece`
// input bytes a call (0: the whole text in one call), leaving the converter
// ready for the next text. An unexpected failure ends the program.
using convert_fn =
    std::function<conversion(const std::string &in, size_t piece, char *out, size_t room)>;

struct converter {
    std::string name;
    convert_fn convert;
    bool counts_replaced = true; // whether `replaced` is meaningful
    std::shared_ptr<void> keep;  // the handles the function uses
    std::string kernel = "–";    // the module's block kernel that converts
};

// The module through _icv_iconv on one handle with the default flags.
converter module_converter(const module_api &api);

// glibc iconv from UCS-2BE to `tocode`. A character it stops at with EILSEQ
// is written as "?", skipped and counted, and the conversion goes on, as the
// module's default does.
converter glibc_converter(const std::string &tocode);

// ICU: ucnv_convertEx from a UTF-16BE converter through a pivot buffer to a
// "big5" converter whose substitute is "?".
converter icu_converter();

// memcpy of the input, piece by piece.
converter memcpy_converter();

// Converts one short string in full; returns the bytes written.
using string_fn = std::function<size_t(const char *in, size_t len, char *out, size_t room)>;

struct string_converter {
    std::string name;
    string_fn convert;
    std::shared_ptr<void> keep;
};

// The module's one-shot _icv_iconvstr.
string_converter module_iconvstr(const module_api &api);
// The module's _icv_iconv and a reset on one open handle.
string_converter module_reused_handle(const module_api &api);
// glibc iconv_open, iconv, iconv_close for every string. Another handle stays
// open meanwhile, so that glibc keeps its BIG5 module loaded, as a framework
// keeps ours.
string_converter glibc_one_shot();
// glibc iconv and a reset on one open handle.
string_converter glibc_reused_handle();
// ICU's one-shot ucnv_convert.
string_converter icu_one_shot();

// The versions of the peers, for the report.
std::string peer_versions();

[[noreturn]] void fatal(const std::string &message);

// Two ICU converters and the pivot buffer that ucnv_convertEx goes through
// from one to the other. Failing to open one ends the program.
struct icu_pair {
    static constexpr size_t PIVOT_UCHARS = 1024;
    UConverter *from;
    UConverter *to;
    UChar pivot[PIVOT_UCHARS];
    UChar *pivot_source = pivot;
    UChar *pivot_target = pivot;

    icu_pair(const char *from_name, const char *to_name);
    ~icu_pair();
    icu_pair(const icu_pair &) = delete;
    icu_pair &operator=(const icu_pair &) = delete;
};

} // namespace bench

#endif
