/*
 * Fills a module_api with the four entry points, either linked into the program or looked up by
 * name in a shared object, so that callers use both alike.
 */
#include "module_api.h"

#include "BIG5_exports.h"

#include <dlfcn.h>

namespace bench {

namespace {

template <class Fn> bool find_symbol(void *lib, const char *name, Fn *fn, std::string *error) {
    void *sym = dlsym(lib, name);
    if (sym == nullptr) {
        *error = std::string("missing symbol ") + name;
        return false;
    }
    *fn = reinterpret_cast<Fn>(sym);
    return true;
}

} // namespace

module_api linked_module() {
    return {_icv_open_attr, _icv_iconv, _icv_close, _icv_iconvstr};
}

bool load_module(const std::string &path, module_api *api, std::string *error) {
    // RTLD_NOW resolves the object's functions here, so an unresolved one fails the load and not a
    // later conversion.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        *error = dlerror();
        return false;
    }
    // Stops at the first missing symbol, which `error` then names.
    return find_symbol(lib, "_icv_open_attr", &api->open_attr, error) &&
           find_symbol(lib, "_icv_iconv", &api->iconv, error) &&
           find_symbol(lib, "_icv_close", &api->close, error) &&
           find_symbol(lib, "_icv_iconvstr", &api->iconvstr, error);
}

} // namespace bench
