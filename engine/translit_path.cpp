// Where the engine open looks for the transliteration plug-in: the plug-in of
// the module's own install, never another install's.
//
// - When the build knows where the plug-in lies relative to the module's
//   directory (ICV_TRANSLIT_RELATIVE, the install layout), that place beside
//   the module's own file is the only one: a module in a staging prefix, a
//   moved install tree or a copy in another directory finds the plug-in that
//   came with it, or none. The configured path would name another install's
//   plug-in there; where the module does lie at its install place, both name
//   the same file.
// - Otherwise the configured path (ICV_TRANSLIT_PATH) was given for this
//   module alone (a packager's place outside the prefix, a test's copy of the
//   module pointed at a plug-in of its own) and is the one place.
#include "engine_internal.h"
#include "icv/engine.h"

#include <cstring>
#include <dlfcn.h>

#ifndef ICV_TRANSLIT_PATH
#error "ICV_TRANSLIT_PATH must name the transliteration plug-in"
#endif
// Empty: the module has no install layout to find the plug-in by.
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
// against whatever the working directory has become since the load, so the
// module would not know its own place and does not guess.
bool path_beside_module(char *dst) {
    Dl_info info = {};
    if (dladdr(static_cast<const void *>(generic_translit_path), &info) == 0 ||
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

bool generic_translit_location(char *path) {
    if (translit_relative[0] != '\0') {
        return path_beside_module(path);
    }
    return copy_path(path, generic_translit_path);
}
