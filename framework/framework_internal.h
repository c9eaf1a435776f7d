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
    /* The module exports the engine's entry points: its handles are the
       engine's conversion states (icv_types.h), which say whether the
       transliteration plug-in was found. */
    int handles_are_states;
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

/* text (n bytes) into out with control characters, backslashes and bytes
   that are not printable UTF-8 as C escapes; out has room for 4 * n + 1. */
void icv_escape_text(const char *text, size_t n, char *out);

/* The built-in aliases (encoding_names.c): the name an alias stands for, or
   NULL; the aliases of a name, a list that ends with NULL. Names in upper case. */
const char *icv_builtin_name_of(const char *alias);
const char *const *icv_builtin_aliases_of(const char *name);

/* The aliases a module directory's files add to the built-in ones
   (alias_files.c), read once per directory; module_dir NULL: the default.
   The table and what it gives stay valid for the life of the process. */
struct icv_alias_table;
const struct icv_alias_table *icv_alias_table_of(const char *module_dir);
/* The name alias (upper case) stands for, built-in or the directory's; NULL. */
const char *icv_alias_name_of(const struct icv_alias_table *t, const char *alias);
/* The aliases of name, built-in ones first, in a list that ends with NULL. */
const char *const *icv_alias_list(const struct icv_alias_table *t, const char *name);
/* The lines the directory's alias files were refused for, "" when none. */
const char *icv_alias_problems_of(const struct icv_alias_table *t);

/* Records why the calling thread's open failed (printf format); sets errno. */
void icv_fail_open(int err, const char *format, ...) __attribute__((format(printf, 2, 3)));
void icv_clear_open_error(void);

#ifdef __cplusplus
}
#endif

#endif /* ICV_FRAMEWORK_INTERNAL_H */
