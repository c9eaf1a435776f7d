// A test-only allocator: the test executable defines malloc, calloc and free,
// so every call the module makes (the static engine and copies loaded with
// dlopen alike, and the dynamic loader's own) comes here first. While armed it
// counts the allocation calls, makes a chosen one fail and remembers every
// block it hands out until that block is freed.
#ifndef TESTS_RELIABILITY_ALLOC_SHIM_H
#define TESTS_RELIABILITY_ALLOC_SHIM_H

#include <cstddef>

namespace alloc_shim {

enum class kind { none, malloc, calloc };

// One allocation call made while armed.
struct call {
    kind how = kind::none;
    size_t size = 0; // bytes asked for (calloc: count times size)
};

// Counts allocation calls from now on; the `fail_at`-th (1 for the first)
// returns null with ENOMEM. 0 makes none fail.
void arm(size_t fail_at);
// Stops counting; the number of allocation calls made while armed.
size_t disarm();
// The call that was made to fail, or one of kind none.
call failed_call();
// The n-th allocation call (1 for the first) of the last armed window.
call nth_call(size_t n);
// Blocks handed out while armed (since the last arm) and not freed yet.
size_t outstanding();

} // namespace alloc_shim

#endif
