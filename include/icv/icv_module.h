/*
 * UCS-2BE -> BIG5 conversion module: the binary interface.
 *
 * Records, behaviour flags, control request numbers and every exported entry
 * point of the module "UCS-2BE%BIG5.so". The layout is that of the x86_64
 * (LP64) host: byte counts and conversion results are size_t, incs and UCS-4
 * values are uint32_t, flags and booleans int32_t.
 */
#ifndef ICV_ICV_MODULE_H
#define ICV_ICV_MODULE_H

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

/* The transliteration entry of the plug-in: lengths are in bytes. */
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

/* Module entry points. The open entry points fail with (void *)-1. */
ICV_EXPORT void *_icv_open(void);
ICV_EXPORT void *_icv_open_attr(int flags, void *reserved);
ICV_EXPORT size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft,
                             char **outbuf, size_t *outbytesleft);
ICV_EXPORT void _icv_close(void *cd);
ICV_EXPORT int _icv_iconvctl(void *cd, int request, void *arg);
ICV_EXPORT size_t _icv_iconvstr(char *in_str, size_t *in_len, char *out_str,
                                size_t *out_len, int str_flags);
ICV_EXPORT extern const int _lib_version;

/* Engine entry points. */
ICV_EXPORT int _generic_iconv_open(struct conv_state *st);
ICV_EXPORT void _generic_iconv_close(struct conv_state *st);
ICV_EXPORT size_t _generic_iconv(struct conv_state *st, char **inbuf,
                                 size_t *inbytesleft, char **outbuf,
                                 size_t *outbytesleft);

/* BIG5 dense wide characters. */
ICV_EXPORT int __mbtowc_dense_big5(void *handle, wchar_t *pwc, const char *s,
                                   size_t n);
ICV_EXPORT int __wctomb_dense_big5(void *handle, char *s, wchar_t wc);

/* Exported data. */
#define UNICODE_BIG5_TAB_ROWS 13710
#define BIG5_UNICODE_TAB_ROWS 1
ICV_EXPORT extern const struct map_row unicode_big5_tab[UNICODE_BIG5_TAB_ROWS];
ICV_EXPORT extern const struct map_row big5_unicode_tab[];
ICV_EXPORT extern const struct encoding_desc ucs2be_desc;
ICV_EXPORT extern const struct encoding_desc big5_desc;

#ifdef __cplusplus
}
#endif

#endif /* ICV_ICV_MODULE_H */
