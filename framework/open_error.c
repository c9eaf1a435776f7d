/* The reason for the calling thread's last failed open, kept per thread so
   that concurrent opens do not overwrite each other's message. Names and
   paths in it come from callers: it is kept escaped, one printable line. */
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "framework_internal.h"
#include "icv/framework.h"

enum { MESSAGE_BYTES = 1024 };

/* Every byte escaped takes at most four. */
static _Thread_local char open_error[MESSAGE_BYTES * 4];

/* Length of the UTF-8 sequence at s (n bytes) that encodes a printable
   character: no C1 control, no mark that reorders the text around it; else 0. */
static size_t printable_utf8(const unsigned char *s, size_t n) {
    size_t len = 0;
    uint32_t cp = 0;
    if (s[0] >= 0xC2 && s[0] <= 0xDF) {
        len = 2;
        cp = s[0] & 0x1Fu;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
        len = 3;
        cp = s[0] & 0x0Fu;
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
        len = 4;
        cp = s[0] & 0x07u;
    } else {
        return 0;
    }
    if (n < len) {
        return 0;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (s[i] & 0x3Fu);
    }
    const int overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const int invalid = overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    const int control = cp < 0xA0 || (cp >= 0x200E && cp <= 0x200F) ||
                        (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    return invalid || control ? 0 : len;
}

void icv_escape_text(const char *text, size_t n, char *out) {
    const unsigned char *s = (const unsigned char *)text;
    size_t i = 0;
    while (i < n) {
        size_t len = 0;
        if (s[i] >= 0x20 && s[i] < 0x7F && s[i] != '\\') {
            *out++ = (char)s[i++];
        } else if (s[i] >= 0x80 && (len = printable_utf8(s + i, n - i)) != 0) {
            for (; len > 0; --len) {
                *out++ = (char)s[i++];
            }
        } else {
            const char *named = s[i] == '\n'   ? "\\n"
                                : s[i] == '\t' ? "\\t"
                                : s[i] == '\r' ? "\\r"
                                : s[i] == '\\' ? "\\\\"
                                               : NULL;
            if (named != NULL) {
                *out++ = named[0];
                *out++ = named[1];
            } else {
                static const char hex[] = "0123456789ABCDEF";
                *out++ = '\\';
                *out++ = 'x';
                *out++ = hex[s[i] >> 4];
                *out++ = hex[s[i] & 0x0F];
            }
            ++i;
        }
    }
    *out = '\0';
}

void icv_fail_open(int err, const char *format, ...) {
    char message[MESSAGE_BYTES];
    va_list args;
    va_start(args, format);
    int len = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (len < 0) {
        len = 0;
        message[0] = '\0';
    }
    icv_escape_text(message, (size_t)len < sizeof message ? (size_t)len : sizeof message - 1,
                    open_error);
    errno = err;
}

void icv_clear_open_error(void) {
    open_error[0] = '\0';
}

const char *icv_open_error(void) {
    return open_error;
}
