/* Encoding names as iconv_open(3) takes them: in any case, with the aliases
   its users know and with its "//" suffixes. The built-in aliases are this
   list, the one place libicv knows them from; a module directory adds its
   own (alias_files.c). */
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "framework_internal.h"
#include "icv/framework.h"

struct alias_group {
    const char *canonical;
    const char *aliases[5]; /* NULL ends the list */
};

/* CP950 and BIG5-HKSCS extend BIG5 with other characters: they are other
   tables with names of their own, never aliases of BIG5. */
static const struct alias_group GROUPS[] = {
    {"BIG5", {"BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5", NULL}},
    {"BIG5-HKSCS", {"BIG5HKSCS", NULL}},
    {"CP950", {"WINDOWS-950", "MS950", NULL}},
    {"UCS-2BE", {"UNICODEBIG", NULL}},
    {"UTF-8", {"UTF8", NULL}},
};

static const char *const NO_ALIASES[] = {NULL};

/* Longest part of a refused name that its message shows. */
enum { SHOWN_NAME_BYTES = 200 };

static char upper(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

/* Case-insensitive comparison of the len bytes at text with the upper-case word. */
static int is_word(const char *text, size_t len, const char *word) {
    if (strlen(word) != len) {
        return 0;
    }
    for (size_t i = 0; i < len; ++i) {
        if (upper(text[i]) != word[i]) {
            return 0;
        }
    }
    return 1;
}

static int fail_invalid_name(const char *given) {
    static const char rule[] = "a name has 1 to 128 letters, digits and -_.: and does not begin "
                               "with '.' or contain '..'";
    if (given == NULL) {
        icv_fail_open(EINVAL, "invalid encoding name (null)");
        return -1;
    }
    const size_t len = strlen(given);
    if (len > SHOWN_NAME_BYTES) {
        icv_fail_open(EINVAL, "invalid encoding name '%.*s...(%zu bytes)': %s",
                      (int)SHOWN_NAME_BYTES, given, len, rule);
    } else {
        icv_fail_open(EINVAL, "invalid encoding name '%s': %s", given, rule);
    }
    return -1;
}

/* The suffixes after the name, each after "//" or ","; empty ones are allowed. */
static int read_suffixes(const char *given, const char *suffixes, int *flags) {
    int translit = 0;
    int ignore = 0;
    const char *at = suffixes;
    while (*at != '\0') {
        at += strspn(at, "/,");
        const size_t len = strcspn(at, "/,");
        if (is_word(at, len, "TRANSLIT")) {
            translit = 1;
        } else if (is_word(at, len, "IGNORE")) {
            ignore = 1;
        } else if (len > 0) {
            icv_fail_open(ENOTSUP,
                          "unknown suffix '//%.*s' in encoding '%.*s'; known: //TRANSLIT, "
                          "//IGNORE",
                          (int)(len < SHOWN_NAME_BYTES ? len : SHOWN_NAME_BYTES), at,
                          (int)SHOWN_NAME_BYTES, given);
            return -1;
        }
        at += len;
    }
    *flags = (translit ? CONV_NON_ID_TRANSLIT : 0) |
             (ignore ? CONV_ILLEGAL_DISCARD | (translit ? 0 : CONV_NON_ID_DISCARD) : 0);
    return 0;
}

const char *icv_builtin_name_of(const char *alias) {
    for (size_t g = 0; g < sizeof GROUPS / sizeof GROUPS[0]; ++g) {
        for (const char *const *a = GROUPS[g].aliases; *a != NULL; ++a) {
            if (strcmp(*a, alias) == 0) {
                return GROUPS[g].canonical;
            }
        }
    }
    return NULL;
}

const char *const *icv_builtin_aliases_of(const char *name) {
    for (size_t g = 0; g < sizeof GROUPS / sizeof GROUPS[0]; ++g) {
        if (strcmp(GROUPS[g].canonical, name) == 0) {
            return GROUPS[g].aliases;
        }
    }
    return NO_ALIASES;
}

int icv_parse_name_dir(const char *given, char *name, int *flags, const char *module_dir) {
    if (given == NULL || name == NULL || flags == NULL) {
        return fail_invalid_name(NULL);
    }
    const char *slashes = strstr(given, "//");
    const size_t len = slashes != NULL ? (size_t)(slashes - given) : strlen(given);
    char plain[ICV_NAME_MAX + 1];
    if (len > ICV_NAME_MAX) {
        return fail_invalid_name(given);
    }
    for (size_t i = 0; i < len; ++i) {
        plain[i] = upper(given[i]);
    }
    plain[len] = '\0';
    if (!icv_name_is_valid(plain)) {
        return fail_invalid_name(given);
    }
    if (slashes != NULL && read_suffixes(given, slashes, flags) != 0) {
        return -1;
    }
    if (slashes == NULL) {
        *flags = 0;
    }
    const char *canonical = icv_alias_name_of(icv_alias_table_of(module_dir), plain);
    strcpy(name, canonical != NULL ? canonical : plain);
    return 0;
}

int icv_parse_name(const char *given, char *name, int *flags) {
    return icv_parse_name_dir(given, name, flags, NULL);
}

const char *const *icv_aliases_dir(const char *name, const char *module_dir) {
    if (name == NULL) {
        return NO_ALIASES;
    }
    return icv_alias_list(icv_alias_table_of(module_dir), name);
}

const char *const *icv_aliases(const char *name) {
    return icv_aliases_dir(name, NULL);
}

const char *icv_alias_problems(const char *module_dir) {
    return icv_alias_problems_of(icv_alias_table_of(module_dir));
}
