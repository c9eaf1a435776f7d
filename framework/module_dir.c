/* Where modules are looked for, and which encoding names may be looked up. */
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>

#include "framework_internal.h"
#include "icv/framework.h"

#ifndef ICV_MODULE_DIR
#error "ICV_MODULE_DIR must name the default module directory"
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

/* A set-uid program must not let its caller choose the code it loads. */
const char *icv_choose_module_dir(const char *env, int secure) {
    if (!secure && env != NULL && env[0] != '\0') {
        return env;
    }
    return ICV_MODULE_DIR;
}

const char *icv_default_module_dir(void) {
    return icv_choose_module_dir(getenv(ICV_MODULE_DIR_ENV), getauxval(AT_SECURE) != 0);
}
