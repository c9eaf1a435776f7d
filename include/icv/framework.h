/*
 * The conversion framework: opens a conversion by encoding names, finds and
 * loads the module FROM%TO.so that implements it, and converts through it.
 *
 * The calls mirror iconv(3): failures return -1 (a pointer or size_t with all
 * bits set) and set errno. The behaviour flags (CONV_*), the control requests
 * (REQ_*) and the one-shot flags (ICONVSTR_*) are those of icv_types.h.
 *
 * Modules are looked up in a module directory: the one given by the caller,
 * else the one named by the environment variable ICV_MODULE_DIR (ignored in
 * set-uid and other secure-execution processes), else the directory at its
 * install place relative to this library's own file when it exists (a moved
 * install tree, the build tree), else the configured install location. One
 * directory is searched: there is no search path. A
 * module's code runs as soon as it is loaded, before its entry points and
 * version are checked: the module directory must hold trusted code only.
 * Conversions may be opened, used and closed on any threads; one conversion is
 * used by one thread at a time. A module is loaded once, shared by all its
 * conversions and unloaded when the last of them is closed.
 */
#ifndef ICV_FRAMEWORK_H
#define ICV_FRAMEWORK_H

#include <stddef.h>

#include "icv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ICV_FW_API __attribute__((visibility("default")))
#else
#define ICV_FW_API
#endif

/* The environment variable that overrides the default module directory. */
#define ICV_MODULE_DIR_ENV "ICV_MODULE_DIR"

/* The interface version a module must export as _lib_version. */
#define ICV_MODULE_INTERFACE_VERSION 1

/* An open conversion. */
typedef struct icv_conv *icv_t;

/* What the open calls return on failure. */
#define ICV_OPEN_FAILED ((icv_t)-1)

/*
 * Opens a conversion from fromcode to tocode with the module's default
 * behaviour. The names are read as iconv_open(3) reads them (see
 * icv_parse_name): in any case, an alias for its encoding's name, and
 * tocode may end in //TRANSLIT and //IGNORE. errno: EINVAL when a name is not
 * a valid encoding name or has an unknown suffix, no module implements the
 * pair or the module is unusable (icv_open_error() then says why); ENOMEM,
 * EMFILE or ENFILE when resources run out. A successful open leaves errno as
 * it was.
 */
ICV_FW_API icv_t icv_open(const char *tocode, const char *fromcode);

/*
 * As icv_open, with behaviour flags set at open and a module directory;
 * module_dir NULL selects the default directory, an empty one is EINVAL.
 * A suffix of tocode sets its policy in place of the one flags gives for the
 * same kind of character: //TRANSLIT that for characters the target lacks,
 * //IGNORE that for illegal input too.
 */
ICV_FW_API icv_t icv_open_attr(const char *tocode, const char *fromcode, int flags,
                               const char *module_dir);

/*
 * Converts as iconv(3): moves *inbuf and *outbuf on and lowers the counts.
 * Returns the number of non-identical characters of the call, or (size_t)-1
 * with errno E2BIG (output full), EILSEQ (illegal input, *inbuf at it), EINVAL
 * (input ends inside a character) or EBADF (no conversion).
 *
 * A null inbuf or *inbuf resets the conversion (inbytesleft is not read):
 * - With outbuf and *outbuf not null, it first writes out what the
 *   conversion still holds (the characters of an escape candidate that the
 *   input ended inside, held composition, the target's shift sequence), then
 *   returns the codecs to their initial state and returns 0. When something
 *   cannot be written it returns (size_t)-1 with that write's errno (E2BIG
 *   when the output is full): what was written stays written, what was not
 *   stays held and the codecs are not reset, so the same call with more room
 *   finishes the job.
 * - Otherwise it only returns the codecs to their initial state and returns
 *   0: held characters stay, the next call with input continues them and the
 *   next flushing reset writes them.
 *
 * EINVAL, with nothing done, when a count the call needs is null:
 * inbytesleft, outbuf or outbytesleft of a conversion, outbytesleft of a
 * reset given an output buffer.
 */
ICV_FW_API size_t icv_iconv(icv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft);

/* Closes the conversion; returns 0, or -1 with errno EBADF. */
ICV_FW_API int icv_close(icv_t cd);

/*
 * Sends a control request (REQ_*) with its int argument; returns 0, or -1
 * with errno set by the module (ENOTSUP for an unknown request) or EBADF.
 */
ICV_FW_API int icv_iconvctl(icv_t cd, int request, void *arg);

/*
 * Converts one whole string in one call (ICONVSTR_* flags; suffixes of the
 * names have no effect, the module takes no other policy): stops at a NUL
 * character unless ICONVSTR_SKIP_NUL is given. *in_len and *out_len are
 * lowered by what was consumed and written. Returns the number of
 * non-identical characters, or (size_t)-1 with errno as icv_iconv, or as
 * icv_open when the conversion is not available; EINVAL, with nothing done,
 * when in_len or out_len is null.
 */
ICV_FW_API size_t icv_iconvstr(const char *tocode, const char *fromcode, const char *in,
                               size_t *in_len, char *out, size_t *out_len, int flags);

/* As icv_iconvstr, with a module directory (NULL: the default). */
ICV_FW_API size_t icv_iconvstr_dir(const char *tocode, const char *fromcode, const char *in,
                                   size_t *in_len, char *out, size_t *out_len, int flags,
                                   const char *module_dir);

/*
 * 1 if name may name an encoding: 1 to 128 letters, digits and "-_.:", not
 * starting with "." and without "..". Anything else is refused before it is
 * used in a path. (A name without suffixes: see icv_parse_name.)
 */
ICV_FW_API int icv_name_is_valid(const char *name);

/* The longest encoding name, without its suffixes. */
#define ICV_NAME_MAX 128

/*
 * Names and aliases. libicv knows a few aliases itself (icv_aliases lists
 * them: BIG-5 for BIG5, UTF8 for UTF-8, ...), and a module directory adds its
 * own in files beside the modules, as gconv-modules does for glibc: every
 * file of the directory whose name ends in ".aliases" (not beginning with
 * "."), read in the byte order of the file names, with lines
 *
 *     # Greek, for the pair UTF-8%ISO-8859-7.so
 *     alias GREEK ISO-8859-7
 *     alias ISO8859-7 ISO-8859-7
 *
 * "alias ALIAS NAME": ALIAS stands for NAME, the name modules are filed
 * under; words are separated by spaces or tabs, "#" starts a comment, names
 * compare without case. An alias adds to the built-in ones and cannot change
 * them: a line whose ALIAS stands for another name already (built in, or in a
 * file read before), whose ALIAS is a name other aliases stand for, or whose
 * NAME is itself an alias is ignored, as is a line that is not of that form
 * or names are not valid (icv_name_is_valid), and a file that cannot be read,
 * is not a regular file or is larger than 64 KiB. Each is recorded
 * (icv_alias_problems) and shown when an open finds no module; the rest of
 * the files still count. A directory's files are read once, when a name is
 * first looked up for it, and kept for the life of the process: a file
 * changed later is read by the next process.
 */

/*
 * Reads an encoding name as icv_open does, with the aliases of the default
 * module directory (icv_parse_name_dir: of another). The part before the
 * first "//" is the name: valid as icv_name_is_valid has it, compared without
 * case, an alias (built in, or of the directory's alias files) standing for
 * its encoding. After it come suffixes, in any case and order, each after
 * "//" or ",": TRANSLIT, IGNORE or nothing.
 *
 * Writes the name modules are filed under (upper case, an alias replaced)
 * into name, which has room for ICV_NAME_MAX + 1 bytes, and into *flags the
 * behaviour flags the suffixes stand for as a target: //TRANSLIT
 * CONV_NON_ID_TRANSLIT, //IGNORE CONV_ILLEGAL_DISCARD and, without
 * //TRANSLIT, CONV_NON_ID_DISCARD; 0 without suffixes. Returns 0, or -1 with
 * errno EINVAL when the name is not valid, ENOTSUP when a suffix is unknown;
 * icv_open_error() then says why.
 */
ICV_FW_API int icv_parse_name(const char *given, char *name, int *flags);

/* As icv_parse_name, with the aliases of module_dir (NULL: the default). */
ICV_FW_API int icv_parse_name_dir(const char *given, char *name, int *flags,
                                  const char *module_dir);

/*
 * The other names of an encoding as icv_parse_name writes it, in a list that
 * ends with NULL (empty when it has none): the built-in aliases, then those
 * of the default module directory's alias files (icv_aliases_dir: of
 * another). The list stays valid for the life of the process.
 */
ICV_FW_API const char *const *icv_aliases(const char *name);
ICV_FW_API const char *const *icv_aliases_dir(const char *name, const char *module_dir);

/*
 * What was wrong with module_dir's alias files (NULL: the default
 * directory's), one line for each line or file ignored ("FILE:LINE: why"),
 * escaped as icv_open_error's text is; "" when nothing was.
 */
ICV_FW_API const char *icv_alias_problems(const char *module_dir);

/* The module directory used when the caller gives none (see the search
   order above). */
ICV_FW_API const char *icv_default_module_dir(void);

/*
 * Why the calling thread's last open (or icv_parse_name) failed, as text
 * (empty after a successful open). Control characters, backslashes and bytes
 * that are not UTF-8 are written as C escapes (\n, \\, \xHH), and a name
 * longer than 200 bytes is cut, with its length: the text is one line, safe
 * to print.
 */
ICV_FW_API const char *icv_open_error(void);

/*
 * Whether the conversion transliterates: 1 when its module has loaded the
 * transliteration plug-in's entry for it, 0 when it has not. A module loads
 * the plug-in when transliteration is switched on (//TRANSLIT,
 * CONV_NON_ID_TRANSLIT at open, REQ_SET_TRANSLIT or REQ_SET_FLAGS), and only
 * the plug-in of its own install; when it finds none, the open still succeeds
 * and characters the target lacks get the target's replacement characters
 * ("?"), exactly as without transliteration: 0 after switching it on tells a
 * caller so. -1 with errno EBADF for no conversion, ENOTSUP when the module
 * cannot say (its handles are not the engine's conversion states).
 */
ICV_FW_API int icv_translit_loaded(icv_t cd);

/*
 * The size in bytes of the source encoding's code unit (2 for UCS-2 and
 * UTF-16, 4 for UCS-4 and UTF-32, otherwise 1). Feeding input in whole code
 * units keeps an escape sequence intact across calls.
 */
ICV_FW_API size_t icv_input_unit(icv_t cd);

/*
 * The module's own conversion call and the handle it opened for cd, for a
 * caller that makes many short calls: fn(handle, ...) converts exactly as
 * icv_iconv(cd, ...) does, without icv_iconv's checks of cd and of the
 * buffers, so the caller gives what icv_iconv accepts. Both stay valid while
 * cd is open. 0; -1 with errno EBADF for no conversion.
 */
ICV_FW_API int icv_module_call(icv_t cd, icv_iconv_fn_t *fn, void **handle);

#ifdef __cplusplus
}
#endif

#endif /* ICV_FRAMEWORK_H */
