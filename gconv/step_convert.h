// One step's conversion of a stretch of input into a stretch of output, with
// glibc's statuses: the engine runs on a state built for the call, since
// glibc gives a descriptor's step no place of its own beyond a few bytes.
#ifndef GCONV_STEP_CONVERT_H
#define GCONV_STEP_CONVERT_H

#include "step_config.h"

#include <cstddef>

struct step_call {
    const step_config *config;
    int32_t flags; // CONV_* flags of the conversion
    bool ignore;   // //IGNORE: illegal input is dropped and the call reports it
};

// Converts from *in up to in_end into *out up to out_end, advancing both.
// Returns __GCONV_EMPTY_INPUT, __GCONV_FULL_OUTPUT, __GCONV_ILLEGAL_INPUT
// (*in at the character) or __GCONV_INCOMPLETE_INPUT. Characters replaced,
// transliterated or dropped are added to *irreversible; *dropped is set when
// //IGNORE dropped something.
int step_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                 unsigned char **out, unsigned char *out_end, size_t *irreversible, bool *dropped);

#endif
