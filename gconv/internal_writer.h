// glibc's internal form as the target of a compiled pair loop (icv/kit.h):
// every value of a character is staged, so that a code that decodes to a
// letter and a mark is written whole, all or nothing.
#ifndef GCONV_INTERNAL_WRITER_H
#define GCONV_INTERNAL_WRITER_H

#include "internal_ucs4.h"

#include <cerrno>
#include <cstring>

static_assert(INTERNAL_UNIT == ICV_VALUE_BYTES, "a staged value is one unit of the form");

struct internal_writer {
    static constexpr const encoding_desc *desc = &internal_ucs4_desc;

    static int to_target(conv_state *, uint32_t *stage, const uint32_t *ucs4, uint32_t ucs4_len) {
        memcpy(stage, ucs4, ucs4_len);
        return static_cast<int>(ucs4_len);
    }

    static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                       size_t *outbytesleft) {
        const size_t bytes = run_len / ICV_VALUE_BYTES * INTERNAL_UNIT;
        if (*outbytesleft < bytes) {
            st->status = E2BIG;
            return false;
        }
        memcpy(*outbuf, run, bytes);
        *outbuf += bytes;
        *outbytesleft -= bytes;
        return true;
    }
};

#endif
