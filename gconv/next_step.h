// Calling the next step of a glibc chain, as glibc's own steps do. glibc
// keeps the function of a step loaded from a shared object mangled with its
// pointer guard, and that of a builtin step as it is.
#ifndef GCONV_NEXT_STEP_H
#define GCONV_NEXT_STEP_H

#include <cstdint>
#include <gconv.h>

// Learns the pointer guard from this module's own step, whose three
// functions glibc mangled and this module knows: true when all three give the
// same guard under the mangling of this architecture, else the guard is
// unknown and no loaded next step is called.
bool learn_pointer_guard(const __gconv_step *own_step, __gconv_fct own_fct,
                         __gconv_init_fct own_init, __gconv_end_fct own_end, uintptr_t *guard);

// The function of `next`, or null when it cannot be called soundly.
__gconv_fct next_step_function(const __gconv_step *next, bool guard_known, uintptr_t guard);

#endif
