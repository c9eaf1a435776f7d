// Escapes restored into glibc's internal form. A restored escape is one byte
// of UTF-16BE text (the bytes the module's escapes show), and INTERNAL holds
// whole characters, so escapes are taken a run at a time: the bytes of
// consecutive escapes are read two by two as UTF-16BE code units, and each
// character they form is written as one value. An escape whose byte forms
// no character with the ones after it (an odd byte, an unpaired surrogate)
// stays text.
#ifndef GCONV_ESCAPE_RUNS_H
#define GCONV_ESCAPE_RUNS_H

#include "icv/icv_types.h"

#include <cstddef>
#include <cstdint>

constexpr size_t ESCAPE_BYTES = 6; // "NI--" or "IL--" and two hexadecimal digits

// Where the next escape that `restore_flags` restores begins, reading the
// characters of `source` from `in` as its decoder does (a byte it takes as
// part of a character is never taken for an escape), or `end` when there is
// none before it. An escape cut by `end` counts.
const unsigned char *find_escape(const encoding_desc *source, const unsigned char *in,
                                 const unsigned char *end, int32_t restore_flags);

// What the escapes from `in` become: `count` characters (at most max_chars,
// their values in `values`) of the first `escapes` escapes; none, when the
// first escape is text; or none and `cut`, when the input ends before they
// can tell, so that what remains is held until more input comes.
struct escape_run {
    size_t count;
    size_t escapes;
    bool cut;
};
escape_run read_escape_run(const unsigned char *in, const unsigned char *end, int32_t restore_flags,
                           size_t max_chars, uint32_t *values);

#endif
