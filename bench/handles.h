// The module with its transliteration plug-in absent, present and held by
// another handle, and present with no handle holding it: three copies of the
// module built beside the benchmark, for the one-shot and open/close rows.
#ifndef BENCH_HANDLES_H
#define BENCH_HANDLES_H

#include "module_api.h"
#include "peers.h"
#include "timing.h"

#include <memory>
#include <string>
#include <vector>

namespace bench {

struct plugin_variant {
    std::string label; // "plug-in absent", "plug-in present, held", ...
    module_api api;
    std::shared_ptr<void> holder; // the handle holding the plug-in, for "held"
};

// The three copies, loaded and checked: the plug-in transliterates where it
// is present and not where it is absent. Ends the program otherwise.
std::vector<plugin_variant> plugin_variants();

// _icv_iconvstr of one variant, named after it.
string_converter variant_iconvstr(const plugin_variant &v);

// Times one open and close of a handle, without and with transliteration
// asked for, on every variant, beside glibc's iconv_open+iconv_close and
// ICU's ucnv_open+ucnv_close, and prints the table and its goals.
void time_open_close(const std::vector<plugin_variant> &variants, const timing_options &timing);

} // namespace bench

#endif
