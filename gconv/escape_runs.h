// Escapes restored into glibc's internal form. A restored escape is one byte
// of UTF-16BE text (the bytes the module's escapes show), and INTERNAL holds
// whole characters, so escapes are taken a run at a time: the bytes of
// consecutive escapes are read two by two as UTF-16BE code units, and each
// character they form is written as one value. An escape whose byte forms
// no character with the ones after it (an odd byte, an unpaired surrogate)
// stays text.
#ifndef GCONV_ESCAPE_RUNS_H
#define GCONV_ESCAPE_RUNS_H

#include <cstddef>
#include <cstdint>

constexpr size_t ESCAPE_BYTES = 6; // "NI--" or "IL--" and two hexadecimal digits

// Where the next escape that `restore_flags` restores begins, reading BIG5
// characters from `in` (a trail byte is never taken for an escape), or
// `end` when there is none before it.
const unsigned char *find_escape(const unsigned char *in, const unsigned char *end,
                                 int32_t restore_flags);

// The number of escapes from `in` that are restored and form whole
// characters, at most `max_chars` of them; their values go to `values`
// (room for max_chars), their count to *value_count.
size_t escapes_forming_chars(const unsigned char *in, const unsigned char *end,
                             int32_t restore_flags, size_t max_chars, uint32_t *values,
                             size_t *value_count);

#endif
