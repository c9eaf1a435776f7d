/*
 * The binary interface every conversion module shares, whatever its pair.
 *
 * Records, behaviour flags, control request numbers and the entry points that
 * every module "FROM%TO.so" exports. The layout is that of the x86_64 (LP64)
 * host: byte counts and conversion results are size_t, incs and UCS-4 values
 * are uint32_t, flags and booleans int32_t.
 */
#ifndef ICV_ICV_TYPES_H
#define ICV_ICV_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ICV_EXPORT __attribute__((visibility("default")))
#else
#define ICV_EXPORT
#endif

/* Behaviour flags of a conversion state. */
#define CONV_SKIP_NUL 0x0001
#define CONV_ILLEGAL_SUBST 0x0002
#define CONV_ILLEGAL_DISCARD 0x0100
#define CONV_ILLEGAL_REPLACE_HEX 0x0200
#define CONV_ILLEGAL_RESTORE_HEX 0x0400
#define CONV_NON_ID_DISCARD 0x0800
#define CONV_NON_ID_REPLACE_HEX 0x1000
#define CONV_NON_ID_RESTORE_HEX 0x2000
#define CONV_NON_ID_TRANSLIT 0x4000

/* Control requests of _icv_iconvctl; arg is an int *. */
#define REQ_GET_FLAGS 1
#define REQ_GET_DISCARD 2
#define REQ_GET_TRANSLIT 3
#define REQ_SET_FLAGS 4
#define REQ_SET_DISCARD 5
#define REQ_SET_TRANSLIT 6
#define REQ_GET_TRIVIAL 7

/* One-shot conversion flags of _icv_iconvstr. */
#define ICONVSTR_SKIP_NUL 0x0001
#define ICONVSTR_ILLEGAL_SUBST 0x0002

/* Reserved incs. */
#define ICV_INC_NONE 0xFFFFFFFFu         /* nothing is to be written */
#define ICV_INC_COMPOSED_MIN 0xFFFF0000u /* composed characters start here */

/* Bytes of one value (an inc or a UCS-4 value) in a run. */
#define ICV_VALUE_BYTES 4

/* What _icv_open and _icv_open_attr return when they fail (errno set). */
#define ICV_MODULE_OPEN_FAILED ((void *)-1)

/* conv_state.compose_mode; consulted only while compose_tab is set. */
#define ICV_COMPOSE_ON_READ 0    /* sequences of source incs read as one */
#define ICV_DECOMPOSE_ON_WRITE 1 /* composed target incs written as members */
#define ICV_COMPOSE_NONE 2       /* (any other value) neither */

/*
 * The contract between the engine and an encoding
 * ================================================
 *
 * An encoding is known to the engine only through its encoding_desc, a
 * const record that every handle shares. A conversion state names a source
 * descriptor (from_enc) and a target descriptor (to_enc).
 *
 * inc: an encoding's internal code for one character, a uint32_t. Two
 * values are reserved in every encoding: 0 is NUL, which the engine itself
 * handles (written as the inc 0, or the end of a one-shot conversion), and
 * ICV_INC_NONE, which a reader stores for a character that produces no
 * output. Values from ICV_INC_COMPOSED_MIN up stand for composed characters
 * while a composition table is in use. UCS-2 uses the code unit's value;
 * BIG5 packs the character's bytes most significant first (0x41, 0xA440).
 *
 * Runs: arrays of uint32_t values (incs or UCS-4 values) whose length is
 * given in bytes, ICV_VALUE_BYTES per value. Bytes beyond the last whole
 * value are ignored, so a length below ICV_VALUE_BYTES is an empty run.
 *
 * Staging: the engine builds what one character writes as a run of target
 * incs in its own staging area (room for 128 incs) and writes that run with
 * the target's output_char (output_wchar when to_wchar is set), all or
 * nothing: when one inc does not fit, the output position goes back to where
 * the run began. The caller's output never ends inside a character.
 *
 * Errors: an operation reports failure by storing an errno value in
 * st->status (E2BIG, EINVAL or EILSEQ) and returning a count; it never ends
 * a conversion itself. The engine reads status after every read and every
 * output run, and a conversion call that ends with status set returns
 * (size_t)-1 with errno = status.
 *
 * Private data: an encoding may keep per-handle data, reached through the
 * state: from_enc_udata by the source's reading operations, to_enc_udata by
 * the target's writing operations. init_udata allocates it with malloc; the
 * engine close frees it with free.
 *
 * The members, in their order. "Required" members are called without a
 * test; "may be null" members are tested first.
 *
 * non_id_chars, non_id_chars_len (target side)
 *     The replacement text for a character the encoding cannot represent
 *     and, under CONV_ILLEGAL_SUBST, for illegal input; length in bytes.
 *     Each value must be both a UCS-4 value and a valid inc of the encoding
 *     as it stands: non-identical characters copy the values unchanged,
 *     illegal-input substitution converts each one with ucs4_to_inc and
 *     requires one inc back ("?" = 0x3F in UCS-2 and BIG5).
 * non_id_prefix, illegal_prefix, and their lengths (source side)
 *     "NI--" and "IL--" as the incs this encoding's reader produces for
 *     those characters. Escape recognition compares read incs with them
 *     directly. Every prefix is exactly four values: the lengths (16) are
 *     not read. Written escapes do not use these members: the engine
 *     converts its own UCS-4 copies with the target's ucs4_to_inc.
 * int hex_to_int(inc)  (required in a source while a restore flag is set)
 *     0-15 for an inc that is the digit "0"-"9", "A"-"F" or "a"-"f",
 *     -1 for any other inc.
 * int init_udata(void **udata)  (may be null)
 *     Given the address of the state's pointer: allocates the data when the
 *     pointer is null, then puts it into its initial state. > 0 success,
 *     <= 0 failure with errno set (ENOMEM). Called at the engine open (a
 *     failure fails the open) and at every reset (result ignored).
 * void save_udata(void *udata), void restore_udata(void *udata)
 *     (may be null) Given the pointer itself: remember the data's state,
 *     and go back to it. The source is saved before every character and
 *     restored when a call fails, when an escape candidate fails and at the
 *     start of a flushing reset; the target is saved before every output
 *     run and restored when the run fails. Neither sees the state, so neither
 *     can change status.
 * size_t read_char(st, in, inbytesleft, &inc)  (required)
 *     Reads one character at in; inbytesleft is at least 1 and status is 0
 *     on entry. Outcomes:
 *       a character: *inc stored, result = its length in bytes (> 0);
 *       no output (a byte-order mark): *inc = ICV_INC_NONE, result > 0;
 *       illegal input: status = EILSEQ, *inc untouched, result = length
 *         of the illegal sequence (> 0, so that skipping it moves on);
 *       cut off by the end of the input: status = EINVAL, *inc untouched,
 *         result = bytes to report as incomplete (usually 0).
 *     The engine consumes the result only once the character is written.
 * size_t read_wchar(...)  (may be null unless from_wchar is set)
 *     As read_char, for the encoding's wide-character form.
 * int output_char(st, inc, out, outbytesleft)  (required)
 *     Writes the inc's bytes at out; result = bytes written (> 0). When they
 *     do not fit: writes nothing, status = E2BIG, result 0. Any result <= 0
 *     fails the run, which is taken back; status says why (E2BIG lets the
 *     caller retry with more room, any other value ends the call with it).
 * int output_wchar(...)  (may be null unless to_wchar is set)
 *     As output_char, for the wide-character form.
 * size_t reset_shift(st, out, outbytesleft)  (may be null)
 *     At a flushing reset: writes what returns the output to the initial
 *     shift state; result = bytes written. Not enough room: status = E2BIG
 *     and the engine does not move the output position.
 * int inc_to_ucs4(ucs4, &ucs4_len, inc)  (required, source side)
 *     Stores the character's UCS-4 value(s), at most 8, and their length in
 *     bytes; result > 0 (that length). <= 0: the inc has no Unicode value,
 *     which the engine treats as illegal input.
 * int ucs4_to_inc(inc, ucs4, ucs4_len)  (required, target side)
 *     Converts the UCS-4 text of ucs4_len bytes, one character, into incs
 *     of the encoding: at most one inc per value given, stored from inc on.
 *     Result = the bytes of incs stored, a multiple of ICV_VALUE_BYTES
 *     (ICV_VALUE_BYTES for one inc); <= 0: no identical counterpart, and
 *     nothing stored is used. The engine passes either the UCS-4 form that
 *     the source's inc_to_ucs4 gave for one character, or a single value
 *     (ucs4_len = ICV_VALUE_BYTES: each value of a transliteration, of the
 *     replacement text and of a written escape). An encoding whose
 *     characters are all single values may require ucs4_len to be
 *     ICV_VALUE_BYTES. Written escapes require exactly one inc back for "I",
 *     "L", "N", "-" and the digits "0"-"9", "A"-"F"; a target that cannot
 *     give it breaks an engine assertion.
 *
 * One character's way: read (the source's read_char), widened to UCS-4
 * (the source's inc_to_ucs4), narrowed (the target's ucs4_to_inc), staged
 * and written; only then is its input consumed. When from_enc and to_enc
 * are the same descriptor the inc is staged unchanged.
 *
 * A character that the target has no identical counterpart for is counted
 * (a successful call returns the count) and replaced by the first policy the
 * flags choose: CONV_NON_ID_DISCARD, then CONV_NON_ID_REPLACE_HEX, then
 * CONV_NON_ID_TRANSLIT (where the plug-in has an approximation the target
 * can write), else non_id_chars. Illegal input (a read that reports EILSEQ,
 * an inc without a Unicode value, and in a one-shot conversion a character
 * cut off by the end of the input): CONV_ILLEGAL_DISCARD, then
 * CONV_ILLEGAL_SUBST, then CONV_ILLEGAL_REPLACE_HEX, else the call stops
 * with EILSEQ (EINVAL for the cut-off character). Restoring
 * escapes (CONV_*_RESTORE_HEX) writes each escape's raw byte straight into
 * the output; with to_wchar set it does not apply, and the escape text is
 * converted as text, so that the output stays whole wide characters.
 */

struct conv_state;

/* One row of a mapping table: 8 bytes. */
struct map_row {
    uint32_t key;
    uint32_t value;
};

/* An encoding as the engine knows it: data and operations. */
struct encoding_desc {
    const uint32_t *non_id_chars;
    uint32_t non_id_chars_len;
    const uint32_t *non_id_prefix;
    uint32_t non_id_prefix_len;
    const uint32_t *illegal_prefix;
    uint32_t illegal_prefix_len;
    int (*hex_to_int)(uint32_t inc);
    int (*init_udata)(void **udata);
    void (*save_udata)(void *udata);
    void (*restore_udata)(void *udata);
    size_t (*read_char)(struct conv_state *st, const unsigned char *in,
                        size_t inbytesleft, uint32_t *inc);
    size_t (*read_wchar)(struct conv_state *st, const unsigned char *in,
                         size_t inbytesleft, uint32_t *inc);
    int (*output_char)(struct conv_state *st, uint32_t inc, unsigned char *out,
                       size_t outbytesleft);
    int (*output_wchar)(struct conv_state *st, uint32_t inc,
                        unsigned char *out, size_t outbytesleft);
    size_t (*reset_shift)(struct conv_state *st, unsigned char *out,
                          size_t outbytesleft);
    int (*inc_to_ucs4)(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc);
    int (*ucs4_to_inc)(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len);
};

/* A composition row: seq_len incs of seq stand for one composed inc. */
struct compose_row {
    uint32_t seq[4];
    uint32_t seq_len;
    uint32_t composed;
};

/* The transliteration entry of the plug-in: lengths are in bytes.
 *
 * A state takes the plug-in when transliteration is switched on for it:
 * CONV_NON_ID_TRANSLIT in flags at _generic_iconv_open or _icv_open_attr,
 * or REQ_SET_FLAGS / REQ_SET_TRANSLIT setting it. translit_lib and
 * translit_fn are then set (both stay null when the plug-in cannot be
 * loaded; translit_fn alone when it has no entry), and _generic_iconv_close
 * gives the reference back and clears both. The flag written straight into
 * flags after the open does not load it; conversion calls never do. */
typedef int (*translit_fn_t)(uint32_t *out, int32_t *out_len,
                             const uint32_t *in, int32_t in_len);

/* Direct source-inc to target-inc hook: -1 illegal, 0 no counterpart. */
typedef int (*direct_conv_fn_t)(uint32_t *stage, uint32_t inc);

/* Everything the engine knows about one conversion in progress. */
struct conv_state {
    int32_t status;
    int32_t flags;
    size_t num_non_identical;
    int32_t from_wchar;
    int32_t to_wchar;
    int32_t trivial;
    const struct encoding_desc *from_enc;
    const struct encoding_desc *to_enc;
    int32_t hex_restored;
    translit_fn_t translit_fn;
    direct_conv_fn_t direct_conv;
    void *from_enc_udata;
    void *to_enc_udata;
    void *translit_lib;
    int32_t via_iconvstr;
    int32_t compose_mode;
    const struct compose_row *compose_tab;
    uint32_t compose_tab_len;
    uint32_t compose_buf[4];
    uint32_t compose_len;
    uint32_t hex_buf[6];
    int32_t hex_len;
    unsigned char hex_raw[20];
    uint32_t hex_raw_len;
};

/* Module entry points. The open entry points fail with ICV_MODULE_OPEN_FAILED. */
ICV_EXPORT void *_icv_open(void);
ICV_EXPORT void *_icv_open_attr(int flags, void *reserved);
ICV_EXPORT size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft,
                             char **outbuf, size_t *outbytesleft);
ICV_EXPORT void _icv_close(void *cd);
ICV_EXPORT int _icv_iconvctl(void *cd, int request, void *arg);
ICV_EXPORT size_t _icv_iconvstr(char *in_str, size_t *in_len, char *out_str,
                                size_t *out_len, int str_flags);
ICV_EXPORT extern const int _lib_version;

/* The module entry points' types, for a caller that looks them up with dlsym. */
typedef void *(*icv_open_fn_t)(void);
typedef void *(*icv_open_attr_fn_t)(int flags, void *reserved);
typedef size_t (*icv_iconv_fn_t)(void *cd, char **inbuf, size_t *inbytesleft,
                                 char **outbuf, size_t *outbytesleft);
typedef void (*icv_close_fn_t)(void *cd);
typedef int (*icv_iconvctl_fn_t)(void *cd, int request, void *arg);
typedef size_t (*icv_iconvstr_fn_t)(char *in_str, size_t *in_len, char *out_str,
                                    size_t *out_len, int str_flags);

/* Engine entry points. */
ICV_EXPORT int _generic_iconv_open(struct conv_state *st);
ICV_EXPORT void _generic_iconv_close(struct conv_state *st);
ICV_EXPORT size_t _generic_iconv(struct conv_state *st, char **inbuf,
                                 size_t *inbytesleft, char **outbuf,
                                 size_t *outbytesleft);

#ifdef __cplusplus
}
#endif

#endif /* ICV_ICV_TYPES_H */
