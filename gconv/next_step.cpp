// The pointer guard, learnt from known pairs of plain and mangled pointers.
#include "next_step.h"

namespace {

#if defined(__x86_64__)
// x86_64 glibc mangles a pointer as rol(pointer ^ guard, 17).
constexpr bool MANGLING_KNOWN = true;
constexpr unsigned ROTATE = 17;
#else
constexpr bool MANGLING_KNOWN = false;
constexpr unsigned ROTATE = 0;
#endif

constexpr unsigned WORD_BITS = 8 * sizeof(uintptr_t);

uintptr_t rotate_right(uintptr_t value) {
    // With ROTATE at 0 the left shift would be by the full WORD_BITS, which is undefined, so that
    // case returns the value unchanged.
    return ROTATE == 0 ? value : (value >> ROTATE) | (value << (WORD_BITS - ROTATE));
}

template <class Fn> uintptr_t as_word(Fn fn) {
    return reinterpret_cast<uintptr_t>(fn);
}

uintptr_t guard_of(uintptr_t mangled, uintptr_t plain) {
    // Rotating right leaves plain ^ guard, and a second xor with plain cancels it, leaving the
    // guard.
    return rotate_right(mangled) ^ plain;
}

} // namespace

bool learn_pointer_guard(const __gconv_step *own_step, __gconv_fct own_fct,
                         __gconv_init_fct own_init, __gconv_end_fct own_end, uintptr_t *guard) {
    if (!MANGLING_KNOWN || own_step->__shlib_handle == nullptr) {
        return false;
    }
    const uintptr_t from_fct = guard_of(as_word(own_step->__fct), as_word(own_fct));
    const uintptr_t from_init = guard_of(as_word(own_step->__init_fct), as_word(own_init));
    const uintptr_t from_end = guard_of(as_word(own_step->__end_fct), as_word(own_end));
    // One pair yields some value whatever the mangling is; only agreement of all three confirms
    // it. On false, *guard is left unwritten.
    if (from_fct != from_init || from_fct != from_end) {
        return false;
    }
    *guard = from_fct;
    return true;
}

__gconv_fct next_step_function(const __gconv_step *next, bool guard_known, uintptr_t guard) {
    const uintptr_t word = as_word(next->__fct);
    // Tested before guard_known, so a builtin step stays callable when no guard was learnt.
    if (next->__shlib_handle == nullptr) {
        return next->__fct;
    }
    // A zero word would demangle to 0 ^ guard, a non-null pointer to no function.
    if (!guard_known || word == 0) {
        return nullptr;
    }
    return reinterpret_cast<__gconv_fct>(rotate_right(word) ^ guard);
}
