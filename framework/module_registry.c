/*
 * The loaded modules. Each module file is loaded once, whatever the number of
 * its open conversions, and unloaded when the last of them is closed; one lock
 * guards the list, the reference counts and every dlopen and dlclose.
 */
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "framework_internal.h"
#include "icv/framework.h"

struct icv_module {
    struct icv_module *next;
    char *path; /* the resolved file name: one entry per file */
    void *handle;
    size_t refs;
    struct icv_module_fns fns;
};

static pthread_mutex_t registry_lock = PTHREAD_MUTEX_INITIALIZER;
static struct icv_module *registry;

const struct icv_module_fns *icv_module_entry_points(const struct icv_module *module) {
    return &module->fns;
}

/* ISO C has no cast from an object pointer to a function pointer: copy it. */
static int resolve(void *handle, const char *name, void *fn, size_t fn_size) {
    void *sym = dlsym(handle, name);
    if (sym == NULL) {
        return 0;
    }
    memcpy(fn, &sym, fn_size);
    return 1;
}

#define RESOLVE(handle, name, field) resolve((handle), (name), &(field), sizeof(field))

/* Finds every entry point and checks the interface version; on failure
   records which one is wrong. */
static int bind_entry_points(struct icv_module *m) {
    struct {
        const char *name;
        int found;
    } need[] = {
        {"_icv_open", RESOLVE(m->handle, "_icv_open", m->fns.open)},
        {"_icv_open_attr", RESOLVE(m->handle, "_icv_open_attr", m->fns.open_attr)},
        {"_icv_iconv", RESOLVE(m->handle, "_icv_iconv", m->fns.iconv)},
        {"_icv_close", RESOLVE(m->handle, "_icv_close", m->fns.close)},
        {"_icv_iconvctl", RESOLVE(m->handle, "_icv_iconvctl", m->fns.iconvctl)},
        {"_icv_iconvstr", RESOLVE(m->handle, "_icv_iconvstr", m->fns.iconvstr)},
    };
    for (size_t i = 0; i < sizeof need / sizeof need[0]; ++i) {
        if (!need[i].found) {
            icv_fail_open(EINVAL, "module %s does not export %s", m->path, need[i].name);
            return 0;
        }
    }
    m->fns.handles_are_states = dlsym(m->handle, "_generic_iconv") != NULL;
    const int *version = dlsym(m->handle, "_lib_version");
    if (version == NULL) {
        icv_fail_open(EINVAL, "module %s does not export _lib_version", m->path);
        return 0;
    }
    if (*version != ICV_MODULE_INTERFACE_VERSION) {
        icv_fail_open(EINVAL, "module %s has interface version %d, expected %d", m->path, *version,
                      ICV_MODULE_INTERFACE_VERSION);
        return 0;
    }
    return 1;
}

/* The resolved path of FROM%TO.so in dir, or NULL when there is none. */
static char *module_path(const char *tocode, const char *fromcode, const char *dir) {
    char name[PATH_MAX];
    int len = snprintf(name, sizeof name, "%s/%s%%%s.so", dir, fromcode, tocode);
    if (len < 0 || (size_t)len >= sizeof name) {
        icv_fail_open(EINVAL, "module directory name too long: %s", dir);
        return NULL;
    }
    char *path = realpath(name, NULL);
    if (path == NULL) {
        const int why = errno;
        const int err = why == ENOMEM ? ENOMEM : EINVAL;
        /* An ignored line of an alias file may be why the name is not known. */
        const char *problems = icv_alias_problems_of(icv_alias_table_of(dir));
        const size_t first = strcspn(problems, "\n");
        icv_fail_open(err, "no module %s (%s)%s%.*s%s", name, strerror(why),
                      first > 0 ? "; the directory's alias files had lines ignored: " : "",
                      (int)first, problems,
                      problems[first] != '\0' ? " (and more: icvconv --list shows them)" : "");
    }
    return path;
}

static struct icv_module *find_loaded(const char *path) {
    for (struct icv_module *m = registry; m != NULL; m = m->next) {
        if (strcmp(m->path, path) == 0) {
            return m;
        }
    }
    return NULL;
}

/* Called with the lock held. Takes ownership of path. */
static struct icv_module *load(char *path) {
    struct icv_module *m = calloc(1, sizeof *m);
    if (m == NULL) {
        free(path);
        icv_fail_open(ENOMEM, "out of memory");
        return NULL;
    }
    m->path = path;
    /* Modules keep their symbols to themselves: every one exports the same
       entry-point names. */
    m->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (m->handle == NULL) {
        const char *why = dlerror();
        icv_fail_open(EINVAL, "cannot load module: %s", why != NULL ? why : path);
    } else if (bind_entry_points(m)) {
        m->refs = 1;
        m->next = registry;
        registry = m;
        return m;
    } else {
        dlclose(m->handle);
    }
    int err = errno;
    free(m->path);
    free(m);
    errno = err;
    return NULL;
}

struct icv_module *icv_module_acquire(const char *tocode, const char *fromcode,
                                      const char *module_dir) {
    if (!icv_name_is_valid(tocode) || !icv_name_is_valid(fromcode)) {
        icv_fail_open(EINVAL, "invalid encoding name: \"%s\"",
                      icv_name_is_valid(fromcode) ? (tocode ? tocode : "(null)")
                                                  : (fromcode ? fromcode : "(null)"));
        return NULL;
    }
    if (module_dir != NULL && module_dir[0] == '\0') {
        /* Not a directory: "" + "/FROM%TO.so" would search the root. */
        icv_fail_open(EINVAL, "empty module directory name");
        return NULL;
    }
    const char *dir = module_dir != NULL ? module_dir : icv_default_module_dir();
    char *path = module_path(tocode, fromcode, dir);
    if (path == NULL) {
        return NULL;
    }
    pthread_mutex_lock(&registry_lock);
    struct icv_module *m = find_loaded(path);
    if (m != NULL) {
        ++m->refs;
        free(path);
    } else {
        m = load(path);
    }
    int err = errno;
    pthread_mutex_unlock(&registry_lock);
    errno = err;
    return m;
}

void icv_module_release(struct icv_module *module) {
    int err = errno;
    pthread_mutex_lock(&registry_lock);
    if (--module->refs == 0) {
        struct icv_module **link = &registry;
        while (*link != module) {
            link = &(*link)->next;
        }
        *link = module->next;
        dlclose(module->handle);
        free(module->path);
        free(module);
    }
    pthread_mutex_unlock(&registry_lock);
    errno = err;
}
