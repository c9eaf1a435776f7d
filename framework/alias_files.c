/*
 * The names a module directory adds to the built-in aliases: every file of
 * the directory whose name ends in ".aliases" (not beginning with "."), read
 * in the byte order of the file names. Each line is
 *
 *     alias ALIAS NAME      # ALIAS stands for NAME, as FROM%NAME.so is filed
 *
 * with words separated by spaces or tabs; "#" starts a comment, blank lines
 * are allowed, names compare without case. A line that cannot be taken is
 * ignored and recorded as a problem (file:line: why), as is a file that cannot
 * be read: the rest still counts, and nothing a file holds stops an open.
 *
 * A directory's files are read once, the first time a name is looked up for
 * it, and kept for the life of the process: one lock guards the list of
 * directories read; what it holds is never changed once published.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework_internal.h"
#include "icv/framework.h"

/* A file larger than this is not an alias file: it is ignored. */
enum { MAX_FILE_BYTES = 1 << 16, MAX_PROBLEMS_SHOWN = 20, MAX_WORDS = 4 };

static const char SUFFIX[] = ".aliases";

struct alias {
    char *alias;
    char *name;
};

/* The aliases of one name: the built-in ones first, NULL at the end. */
struct name_aliases {
    const char *name;
    const char **aliases;
};

struct icv_alias_table {
    struct icv_alias_table *next;
    char *dir;
    struct alias *own; /* the directory's, in the order read */
    size_t own_count;
    struct name_aliases *names;
    size_t name_count;
    char *problems; /* one line each, escaped; "" when none */
    size_t problem_count;
    int out_of_memory;
};

/* What a directory with no files of its own has, and what an open gets when
   memory runs out while a directory's files are read. */
static struct icv_alias_table builtin_only = {.problems = ""};

static pthread_mutex_t tables_lock = PTHREAD_MUTEX_INITIALIZER;
static struct icv_alias_table *tables;

/* --- problems ------------------------------------------------------------ */

static void append_line(struct icv_alias_table *t, const char *format, va_list args) {
    char line[1024];
    int len = vsnprintf(line, sizeof line, format, args);
    if (len < 0) {
        return;
    }
    const size_t n = (size_t)len < sizeof line ? (size_t)len : sizeof line - 1;
    const size_t old = t->problems != NULL ? strlen(t->problems) : 0;
    char *grown = realloc(t->problems, old + 4 * n + 2);
    if (grown == NULL) {
        t->out_of_memory = 1;
        return;
    }
    t->problems = grown;
    icv_escape_text(line, n, grown + old);
    strcat(grown, "\n");
}

/* Records a problem; past the first MAX_PROBLEMS_SHOWN, only counts it. */
static void add_problem(struct icv_alias_table *t, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

static void add_problem(struct icv_alias_table *t, const char *format, ...) {
    if (t->problem_count++ >= MAX_PROBLEMS_SHOWN) {
        return;
    }
    va_list args;
    va_start(args, format);
    append_line(t, format, args);
    va_end(args);
}

static void add_summary(struct icv_alias_table *t, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

static void add_summary(struct icv_alias_table *t, const char *format, ...) {
    va_list args;
    va_start(args, format);
    append_line(t, format, args);
    va_end(args);
}

/* --- one line ------------------------------------------------------------ */

static const char *builtin_or_own_name_of(const struct icv_alias_table *t, const char *alias) {
    const char *name = icv_builtin_name_of(alias);
    for (size_t i = 0; name == NULL && i < t->own_count; ++i) {
        if (strcmp(t->own[i].alias, alias) == 0) {
            name = t->own[i].name;
        }
    }
    return name;
}

static int is_a_name_aliases_stand_for(const struct icv_alias_table *t, const char *name) {
    if (icv_builtin_aliases_of(name)[0] != NULL) {
        return 1;
    }
    for (size_t i = 0; i < t->own_count; ++i) {
        if (strcmp(t->own[i].name, name) == 0) {
            return 1;
        }
    }
    return 0;
}

/* Whether ALIAS may stand for NAME; when not, why into why (size bytes).
 *redundant is set when the line says what is known already. */
static int may_stand_for(const struct icv_alias_table *t, const char *alias, const char *name,
                         int *redundant, char *why, size_t size) {
    *redundant = 0;
    const char *other = builtin_or_own_name_of(t, alias);
    if (strcmp(alias, name) == 0) {
        snprintf(why, size, "%s cannot stand for itself", alias);
    } else if (other != NULL && strcmp(other, name) != 0) {
        snprintf(why, size, "%s stands for %s already", alias, other);
    } else if (other != NULL) {
        *redundant = 1;
        return 1;
    } else if (is_a_name_aliases_stand_for(t, alias)) {
        snprintf(why, size, "%s is a name that other aliases stand for", alias);
    } else if ((other = builtin_or_own_name_of(t, name)) != NULL) {
        snprintf(why, size, "%s is itself an alias, of %s", name, other);
    } else {
        return 1;
    }
    return 0;
}

static int add_alias(struct icv_alias_table *t, const char *alias, const char *name) {
    struct alias *grown = realloc(t->own, (t->own_count + 1) * sizeof *grown);
    if (grown == NULL) {
        return 0;
    }
    t->own = grown;
    char *a = strdup(alias);
    char *n = strdup(name);
    if (a == NULL || n == NULL) {
        free(a);
        free(n);
        return 0;
    }
    t->own[t->own_count++] = (struct alias){a, n};
    return 1;
}

/* The word at word (len bytes) in upper case into out, when it is a valid
   encoding name; else 0. */
static int read_name(const char *word, size_t len, char out[ICV_NAME_MAX + 1]) {
    if (len > ICV_NAME_MAX) {
        return 0;
    }
    for (size_t i = 0; i < len; ++i) {
        out[i] = word[i] >= 'a' && word[i] <= 'z' ? (char)(word[i] - 'a' + 'A') : word[i];
    }
    out[len] = '\0';
    return icv_name_is_valid(out);
}

static void read_line(struct icv_alias_table *t, const char *where, size_t number, const char *line,
                      size_t len) {
    if (memchr(line, '\0', len) != NULL) {
        add_problem(t, "%s:%zu: a NUL byte; line ignored", where, number);
        return;
    }
    const char *hash = memchr(line, '#', len);
    if (hash != NULL) {
        len = (size_t)(hash - line);
    }
    const char *word[MAX_WORDS];
    size_t word_len[MAX_WORDS];
    size_t words = 0;
    static const char blanks[] = " \t\r\f\v";
    for (size_t at = 0; at < len;) {
        while (at < len && strchr(blanks, line[at]) != NULL) {
            ++at;
        }
        size_t end = at;
        while (end < len && strchr(blanks, line[end]) == NULL) {
            ++end;
        }
        if (end > at && words < MAX_WORDS) {
            word[words] = line + at;
            word_len[words] = end - at;
        }
        words += end > at;
        at = end;
    }
    if (words == 0) {
        return;
    }
    if (words != 3 || word_len[0] != 5 || memcmp(word[0], "alias", 5) != 0) {
        /* The line as written, from its first word to the end of its last. */
        const size_t last = words <= MAX_WORDS ? words - 1 : MAX_WORDS - 1;
        const char *end = words <= MAX_WORDS ? word[last] + word_len[last] : line + len;
        while (end > word[0] && strchr(blanks, end[-1]) != NULL) {
            --end;
        }
        add_problem(t, "%s:%zu: '%.*s' is not 'alias ALIAS NAME'; line ignored", where, number,
                    (int)(end - word[0]), word[0]);
        return;
    }
    char alias[ICV_NAME_MAX + 1];
    char name[ICV_NAME_MAX + 1];
    if (!read_name(word[1], word_len[1], alias) || !read_name(word[2], word_len[2], name)) {
        const int bad = !read_name(word[1], word_len[1], alias) ? 1 : 2;
        add_problem(t,
                    "%s:%zu: '%.*s' is not an encoding name (1 to 128 letters, digits and "
                    "-_.:, not beginning with '.' or holding '..'); line ignored",
                    where, number, (int)word_len[bad], word[bad]);
        return;
    }
    int redundant = 0;
    char why[2 * ICV_NAME_MAX + 64];
    if (!may_stand_for(t, alias, name, &redundant, why, sizeof why)) {
        add_problem(t, "%s:%zu: %s; line ignored", where, number, why);
    } else if (!redundant && !add_alias(t, alias, name)) {
        t->out_of_memory = 1;
    }
}

/* --- one file ------------------------------------------------------------ */

static void read_text(struct icv_alias_table *t, const char *where, const char *text, size_t len) {
    size_t number = 0;
    for (size_t at = 0; at < len && !t->out_of_memory;) {
        const char *nl = memchr(text + at, '\n', len - at);
        const size_t end = nl != NULL ? (size_t)(nl - text) : len;
        read_line(t, where, ++number, text + at, end - at);
        at = end + 1;
    }
}

static void read_file(struct icv_alias_table *t, const char *dir, const char *file) {
    char path[4096];
    const int path_len = snprintf(path, sizeof path, "%s/%s", dir, file);
    if (path_len < 0 || (size_t)path_len >= sizeof path) {
        add_problem(t, "%s/%s: file name too long; ignored", dir, file);
        return;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        add_problem(t, "%s: cannot be read (%s); ignored", path, strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        add_problem(t, "%s: not a regular file; ignored", path);
    } else if (st.st_size > MAX_FILE_BYTES) {
        add_problem(t, "%s: larger than %d bytes; ignored", path, MAX_FILE_BYTES);
    } else {
        char *text = malloc((size_t)st.st_size + 1);
        const ssize_t got = text != NULL ? read(fd, text, (size_t)st.st_size + 1) : 0;
        if (text == NULL) {
            t->out_of_memory = 1;
        } else if (got < 0) {
            add_problem(t, "%s: cannot be read (%s); ignored", path, strerror(errno));
        } else {
            read_text(t, path, text,
                      (size_t)got < (size_t)st.st_size ? (size_t)got : (size_t)st.st_size);
        }
        free(text);
    }
    if (fd >= 0) {
        close(fd);
    }
}

static int is_alias_file(const char *file) {
    const size_t len = strlen(file);
    return file[0] != '.' && len > sizeof SUFFIX - 1 &&
           strcmp(file + len - (sizeof SUFFIX - 1), SUFFIX) == 0;
}

static int by_name(const void *a, const void *b) {
    return strcmp(*(char *const *)a, *(char *const *)b);
}

/* The directory's alias files, sorted; NULL with *count 0 when it has none. */
static char **alias_files(struct icv_alias_table *t, const char *dir, size_t *count) {
    *count = 0;
    DIR *d = opendir(dir);
    if (d == NULL) {
        return NULL; /* no directory: the open says there is no module */
    }
    char **files = NULL;
    for (const struct dirent *e; (e = readdir(d)) != NULL;) {
        if (!is_alias_file(e->d_name)) {
            continue;
        }
        char **grown = realloc(files, (*count + 1) * sizeof *grown);
        char *copy = grown != NULL ? strdup(e->d_name) : NULL;
        if (grown != NULL) {
            files = grown;
        }
        if (copy == NULL) {
            t->out_of_memory = 1;
            break;
        }
        files[(*count)++] = copy;
    }
    closedir(d);
    if (files != NULL) {
        qsort(files, *count, sizeof *files, by_name);
    }
    return files;
}

/* --- the table ----------------------------------------------------------- */

/* The lists icv_aliases_dir gives for the names the directory adds to. */
static int collect_names(struct icv_alias_table *t) {
    t->names = calloc(t->own_count, sizeof *t->names);
    if (t->own_count > 0 && t->names == NULL) {
        return 0;
    }
    for (size_t i = 0; i < t->own_count; ++i) {
        const char *name = t->own[i].name;
        size_t n = 0;
        while (n < t->name_count && strcmp(t->names[n].name, name) != 0) {
            ++n;
        }
        if (n < t->name_count) {
            continue;
        }
        const char *const *builtin = icv_builtin_aliases_of(name);
        size_t total = 0;
        while (builtin[total] != NULL) {
            ++total;
        }
        for (size_t j = i; j < t->own_count; ++j) {
            total += strcmp(t->own[j].name, name) == 0;
        }
        const char **list = calloc(total + 1, sizeof *list);
        if (list == NULL) {
            return 0;
        }
        size_t k = 0;
        for (; builtin[k] != NULL; ++k) {
            list[k] = builtin[k];
        }
        for (size_t j = i; j < t->own_count; ++j) {
            if (strcmp(t->own[j].name, name) == 0) {
                list[k++] = t->own[j].alias;
            }
        }
        t->names[t->name_count++] = (struct name_aliases){name, list};
    }
    return 1;
}

static void free_table(struct icv_alias_table *t) {
    for (size_t i = 0; i < t->own_count; ++i) {
        free(t->own[i].alias);
        free(t->own[i].name);
    }
    for (size_t i = 0; i < t->name_count; ++i) {
        free(t->names[i].aliases);
    }
    free(t->own);
    free(t->names);
    free(t->problems);
    free(t->dir);
    free(t);
}

static struct icv_alias_table *read_directory(const char *dir) {
    struct icv_alias_table *t = calloc(1, sizeof *t);
    if (t == NULL || (t->dir = strdup(dir)) == NULL) {
        free(t);
        return NULL;
    }
    size_t count = 0;
    char **files = alias_files(t, dir, &count);
    for (size_t i = 0; i < count; ++i) {
        if (!t->out_of_memory) {
            read_file(t, dir, files[i]);
        }
        free(files[i]);
    }
    free(files);
    if (t->problem_count > MAX_PROBLEMS_SHOWN) {
        add_summary(t, "... and %zu more problems", t->problem_count - MAX_PROBLEMS_SHOWN);
    }
    if (t->out_of_memory || !collect_names(t)) {
        free_table(t);
        return NULL;
    }
    if (t->problems == NULL) {
        t->problems = strdup("");
        if (t->problems == NULL) {
            free_table(t);
            return NULL;
        }
    } else {
        t->problems[strlen(t->problems) - 1] = '\0'; /* no newline after the last */
    }
    return t;
}

const struct icv_alias_table *icv_alias_table_of(const char *module_dir) {
    const char *dir = module_dir != NULL ? module_dir : icv_default_module_dir();
    if (dir[0] == '\0') {
        return &builtin_only;
    }
    pthread_mutex_lock(&tables_lock);
    struct icv_alias_table *t = tables;
    while (t != NULL && strcmp(t->dir, dir) != 0) {
        t = t->next;
    }
    if (t == NULL && (t = read_directory(dir)) != NULL) {
        t->next = tables;
        tables = t;
    }
    pthread_mutex_unlock(&tables_lock);
    /* Out of memory: the built-in names only, and the next lookup reads again. */
    return t != NULL ? t : &builtin_only;
}

const char *icv_alias_name_of(const struct icv_alias_table *t, const char *alias) {
    return builtin_or_own_name_of(t, alias);
}

const char *const *icv_alias_list(const struct icv_alias_table *t, const char *name) {
    for (size_t i = 0; i < t->name_count; ++i) {
        if (strcmp(t->names[i].name, name) == 0) {
            return t->names[i].aliases;
        }
    }
    return icv_builtin_aliases_of(name);
}

const char *icv_alias_problems_of(const struct icv_alias_table *t) {
    return t->problems;
}

__attribute__((destructor)) static void free_tables_at_unload(void) {
    while (tables != NULL) {
        struct icv_alias_table *next = tables->next;
        free_table(tables);
        tables = next;
    }
}
