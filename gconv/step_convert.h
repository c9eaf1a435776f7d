// One step's conversion of a stretch of input into a stretch of output, with
// glibc's statuses: the engine runs on a state built for the call, since
// glibc gives a descriptor's step no place of its own beyond the 8 bytes of
// its mbstate_t, which hold what one call leaves to the next (held_escape.h):
// a candidate escape cut between calls, or a letter of BIG5-HKSCS or a mark.
#ifndef GCONV_STEP_CONVERT_H
#define GCONV_STEP_CONVERT_H

#include "step_config.h"

#include <cstddef>
#include <wchar.h>

struct step_call {
    const step_config *config;
    int32_t flags;   // CONV_* flags of the conversion
    bool ignore;     // //IGNORE: illegal input is dropped and the call reports it
    mbstate_t *held; // the descriptor's step state
};

// Converts from *in up to in_end into *out up to out_end, advancing both.
// Returns __GCONV_EMPTY_INPUT, __GCONV_FULL_OUTPUT, __GCONV_ILLEGAL_INPUT
// (*in at the character) or __GCONV_INCOMPLETE_INPUT. Characters replaced,
// transliterated or dropped are added to *irreversible; *dropped is set when
// //IGNORE dropped something.
// An escape cut by in_end, and a letter that may begin a sequence of
// BIG5-HKSCS with what follows in_end, are consumed and held in *call.held.
int step_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                 unsigned char **out, unsigned char *out_end, size_t *irreversible, bool *dropped);

// After a step that is not the last converted again up to what the next
// step took, when that took the first `taken` bytes of what the character
// at *in writes (a code of BIG5-HKSCS that decodes to a letter and a mark):
// the character is consumed and the value not taken is held, to go out
// first at the next call or the flush.
void step_hold_rest_of_char(const step_call &call, const unsigned char **in,
                            const unsigned char *in_end, size_t taken, size_t *irreversible,
                            bool *dropped);

// The flushing call: what is held is written as the text it is, as far as it
// fits, and stops being held. Returns __GCONV_EMPTY_INPUT when all of it was
// written, __GCONV_FULL_OUTPUT otherwise.
int step_write_held(const step_call &call, unsigned char **out, unsigned char *out_end);

// Whether anything is held.
bool step_holds(const step_call &call);

// After step_write_held, from the state `before` it, when the next step took
// only `taken` bytes of what it wrote: the rest is held again.
void step_hold_untaken(const step_call &call, const mbstate_t &before, size_t taken);

#endif
