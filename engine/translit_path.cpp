// Where the engine open looks for the transliteration plug-in. The configured
// path is a build setting, so that tests can point a copy of the module at a
// plug-in of their own. An installed module also knows where the plug-in lies
// relative to its own directory, so that a moved or relocated install tree
// still finds its own plug-in.
#include "engine_internal.h"
#include "icv/engine.h"

#include <cstring>
#include <dlfcn.h>

#ifndef ICV_TRANSLIT_PATH
#error "ICV_TRANSLIT_PATH must name the transliteration plug-in"
#endif
// Empty: the module has no place of its own to look in.
#ifndef ICV_TRANSLIT_RELATIVE
#define ICV_TRANSLIT_RELATIVE ""
#endif

extern const char generic_translit_path[] = ICV_TRANSLIT_PATH;

namespace {

constexpr char translit_relative[] = ICV_TRANSLIT_RELATIVE;

bool copy_path(char *dst, const char *src) {
    const size_t len = std::strlen(src);
    if (len >= GENERIC_TRANSLIT_PATH_MAX) {
        return false;
    }
    std::memcpy(dst, src, len + 1);
    return true;
}

// The plug-in's place relative to the shared object this code was loaded
// from. Only an absolute file name counts: a relative one would be resolved
// against whatever the working directory has become since the load.
bool path_beside_module(char *dst) {
    Dl_info info = {};
    if (translit_relative[0] == '\0' ||
        dladdr(static_cast<const void *>(generic_translit_path), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] != '/') {
        return false;
    }
    const size_t dir_len = static_cast<size_t>(std::strrchr(info.dli_fname, '/') - info.dli_fname);
    const size_t rel_len = sizeof translit_relative - 1;
    if (dir_len + 1 + rel_len >= GENERIC_TRANSLIT_PATH_MAX) {
        return false;
    }
    std::memcpy(dst, info.dli_fname, dir_len);
    dst[dir_len] = '/';
    std::memcpy(dst + dir_len + 1, translit_relative, rel_len + 1);
    return true;
}

} // namespace

void generic_translit_candidates(generic_translit_paths *paths) {
    paths->count = 0;
    if (path_beside_module(paths->path[paths->count])) {
        ++paths->count;
    }
    // Installed where it was configured for, both name the same file: try it once.
    const bool same = paths->count == 1 && std::strcmp(paths->path[0], generic_translit_path) == 0;
    if (!same && copy_path(paths->path[paths->count], generic_translit_path)) {
        ++paths->count;
    }
}
