/* The reason for the calling thread's last failed open, kept per thread so
   that concurrent opens do not overwrite each other's message. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include "framework_internal.h"
#include "icv/framework.h"

static _Thread_local char open_error[512];

void icv_fail_open(int err, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(open_error, sizeof open_error, format, args);
    va_end(args);
    errno = err;
}

void icv_clear_open_error(void) {
    open_error[0] = '\0';
}

const char *icv_open_error(void) {
    return open_error;
}
