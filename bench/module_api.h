// The module's entry points as the benchmark calls them: linked in from the
// static engine, or loaded from a built UCS-2BE%BIG5.so.
#ifndef BENCH_MODULE_API_H
#define BENCH_MODULE_API_H

#include <cstddef>
#include <string>

namespace bench {

struct module_api {
    void *(*open_attr)(int flags, void *reserved);
    size_t (*iconv)(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
    void (*close)(void *cd);
    size_t (*iconvstr)(char *in_str, size_t *in_len, char *out_str, size_t *out_len, int str_flags);
};

// The entry points of the statically linked engine.
module_api linked_module();

// The entry points of the shared object at `path`; false with a message in
// `error` when it cannot be loaded. The object stays loaded.
bool load_module(const std::string &path, module_api *api, std::string *error);

} // namespace bench

#endif
