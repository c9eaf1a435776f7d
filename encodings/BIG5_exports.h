/*
 * The BIG5 modules' exported data and functions: the descriptors, tables and
 * dense wide-character functions that "UCS-2BE%BIG5.so" and "BIG5%UCS-2BE.so"
 * export beside the entry points every module has (icv/icv_types.h).
 */
#ifndef ENCODINGS_BIG5_EXPORTS_H
#define ENCODINGS_BIG5_EXPORTS_H

#include "icv/icv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* BIG5 dense wide characters. */
ICV_EXPORT int __mbtowc_dense_big5(void *handle, wchar_t *pwc, const char *s, size_t n);
ICV_EXPORT int __wctomb_dense_big5(void *handle, char *s, wchar_t wc);

/* Exported data. */
#define UNICODE_BIG5_TAB_ROWS 13710
#define BIG5_UNICODE_TAB_ROWS 1
ICV_EXPORT extern const struct map_row unicode_big5_tab[UNICODE_BIG5_TAB_ROWS];
ICV_EXPORT extern const struct map_row big5_unicode_tab[];
ICV_EXPORT extern const struct encoding_desc ucs2be_desc;
ICV_EXPORT extern const struct encoding_desc big5_desc;

/* Exported data of the decoding module "BIG5%UCS-2BE.so": the full decode
 * table (every code of unicode_big5_tab reversed, and seven decode-only
 * codes) and the BIG5 descriptor that reads with it. */
#define BIG5_DECODE_TAB_ROWS 13717
ICV_EXPORT extern const struct map_row big5_decode_tab[BIG5_DECODE_TAB_ROWS];
ICV_EXPORT extern const struct encoding_desc big5_decode_desc;

#ifdef __cplusplus
}
#endif

#endif /* ENCODINGS_BIG5_EXPORTS_H */
