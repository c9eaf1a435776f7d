/* Internal interfaces of the framework library; nothing here is exported. */
#ifndef ICV_FRAMEWORK_INTERNAL_H
#define ICV_FRAMEWORK_INTERNAL_H

#include "BIG5_exports.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The entry points of one loaded module. */
struct icv_module_fns {
    icv_open_fn_t open;
    icv_open_attr_fn_t open_attr;
    icv_iconv_fn_t iconv;
    icv_close_fn_t close;
    icv_iconvctl_fn_t iconvctl;
    icv_iconvstr_fn_t iconvstr;
};

struct icv_module;

/*
 * Loads the module for fromcode -> tocode from module_dir (NULL: the default
 * directory), or takes another reference to it when it is loaded already.
 * Returns NULL with errno set and the open error recorded on failure.
 */
struct icv_module *icv_module_acquire(const char *tocode, const char *fromcode,
                                      const char *module_dir);

/* Gives a reference back; the last one unloads the module. Keeps errno. */
void icv_module_release(struct icv_module *module);

const struct icv_module_fns *icv_module_entry_points(const struct icv_module *module);

/* The directory to search when the caller names none: the environment value
   env (may be NULL) unless the process runs in secure-execution mode, else the
   module directory beside this library when it exists, else the configured one. */
const char *icv_choose_module_dir(const char *env, int secure);

/* Records why the calling thread's open failed (printf format); sets errno. */
void icv_fail_open(int err, const char *format, ...) __attribute__((format(printf, 2, 3)));
void icv_clear_open_error(void);

#ifdef __cplusplus
}
#endif

#endif /* ICV_FRAMEWORK_INTERNAL_H */
