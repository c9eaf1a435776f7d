// The module's entry points as the benchmark calls them: linked in from the
// static engine, or loaded from a built UCS-2BE%BIG5.so.
#ifndef BENCH_MODULE_API_H
#define BENCH_MODULE_API_H

#include "BIG5_exports.h"

#include <cstddef>
#include <string>

namespace bench {

struct module_api {
    icv_open_attr_fn_t open_attr;
    icv_iconv_fn_t iconv;
    icv_close_fn_t close;
    icv_iconvstr_fn_t iconvstr;
};

// The entry points of the statically linked engine.
module_api linked_module();

// The entry points of the shared object at `path`; false with a message in
// `error` when it cannot be loaded. The object stays loaded.
bool load_module(const std::string &path, module_api *api, std::string *error);

} // namespace bench

#endif
