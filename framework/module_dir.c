/* Where modules are looked for, and which encoding names may be looked up. */
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>

#include "framework_internal.h"
#include "icv/framework.h"

#ifndef ICV_MODULE_DIR
#error "ICV_MODULE_DIR must name the default module directory"
#endif
/* The module directory relative to the library's directory once installed;
   empty for a copy of the library that has no install place (the static one). */
#ifndef ICV_MODULE_DIR_RELATIVE
#define ICV_MODULE_DIR_RELATIVE ""
#endif

enum { MAX_NAME_LEN = 128 };

static int is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

/* Names become part of a file name: no "/", no leading "." and no ".." keep
   the lookup inside the module directory. */
int icv_name_is_valid(const char *name) {
    if (name == NULL || name[0] == '\0' || name[0] == '.' || strstr(name, "..") != NULL) {
        return 0;
    }
    size_t len = 0;
    for (; name[len] != '\0'; ++len) {
        if (len == MAX_NAME_LEN || !is_name_char(name[len])) {
            return 0;
        }
    }
    return 1;
}

/* The module directory at its install place relative to this library's own
   file, when it exists: a moved or relocated install tree, and the build
   tree, find their own modules. Empty when there is none. */
static char beside_library[PATH_MAX];
static pthread_once_t beside_library_once = PTHREAD_ONCE_INIT;

static void find_dir_beside_library(void) {
    static const char relative[] = ICV_MODULE_DIR_RELATIVE;
    Dl_info info;
    if (relative[0] == '\0' || dladdr(beside_library, &info) == 0 || info.dli_fname == NULL ||
        info.dli_fname[0] != '/') {
        return;
    }
    char *library = realpath(info.dli_fname, NULL);
    if (library == NULL) {
        return;
    }
    char candidate[PATH_MAX];
    const char *slash = strrchr(library, '/');
    int len =
        snprintf(candidate, sizeof candidate, "%.*s/%s", (int)(slash - library), library, relative);
    free(library);
    struct stat st;
    if (len > 0 && (size_t)len < sizeof candidate && stat(candidate, &st) == 0 &&
        S_ISDIR(st.st_mode)) {
        memcpy(beside_library, candidate, (size_t)len + 1);
    }
}

/* A set-uid program must not let its caller choose the code it loads. */
const char *icv_choose_module_dir(const char *env, int secure) {
    if (!secure && env != NULL && env[0] != '\0') {
        return env;
    }
    pthread_once(&beside_library_once, find_dir_beside_library);
    if (beside_library[0] != '\0') {
        return beside_library;
    }
    return ICV_MODULE_DIR;
}

const char *icv_default_module_dir(void) {
    return icv_choose_module_dir(getenv(ICV_MODULE_DIR_ENV), getauxval(AT_SECURE) != 0);
}
