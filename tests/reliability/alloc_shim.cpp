// malloc, calloc and free of the test executable, forwarding to the next
// definitions in the search order (the C library's, or a sanitizer's runtime
// when it is a shared library of its own). Nothing here may allocate.
#include "alloc_shim.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>

namespace {

using malloc_fn = void *(*)(size_t);
using calloc_fn = void *(*)(size_t, size_t);
using free_fn = void (*)(void *);

malloc_fn real_malloc = nullptr;
calloc_fn real_calloc = nullptr;
free_fn real_free = nullptr;

// dlsym may itself allocate before the real functions are known: those few
// early blocks come from here and are never given back.
alignas(16) unsigned char bootstrap[4096];
std::atomic<size_t> bootstrap_used{0};

void *bootstrap_alloc(size_t size) {
    const size_t rounded = (size + 15) & ~size_t{15};
    const size_t at = bootstrap_used.fetch_add(rounded);
    if (at + rounded > sizeof bootstrap) {
        return nullptr;
    }
    return bootstrap + at; // zero-filled: static storage, never reused
}

bool from_bootstrap(const void *p) {
    const auto *b = static_cast<const unsigned char *>(p);
    return b >= bootstrap && b < bootstrap + sizeof bootstrap;
}

std::atomic<bool> resolving{false};

// The three are published together, so that no block of the real allocator
// exists before free can give it back.
void resolve() {
    if (real_free != nullptr || resolving.exchange(true)) {
        return;
    }
    auto *m = reinterpret_cast<malloc_fn>(dlsym(RTLD_NEXT, "malloc"));
    auto *c = reinterpret_cast<calloc_fn>(dlsym(RTLD_NEXT, "calloc"));
    auto *f = reinterpret_cast<free_fn>(dlsym(RTLD_NEXT, "free"));
    real_malloc = m;
    real_calloc = c;
    real_free = f;
}

// The armed window. Tests arm only around calls made on the testing thread.
constexpr size_t MAX_CALLS = 4096;
constexpr size_t MAX_LIVE = 1024;
std::atomic<bool> armed{false};
size_t fail_at = 0;
size_t calls = 0;
alloc_shim::call failed;
alloc_shim::call history[MAX_CALLS];
void *live[MAX_LIVE]; // blocks handed out while armed, null once freed

// Counts a call; true when it is the one to fail.
bool count_call(alloc_shim::kind how, size_t size) {
    ++calls;
    if (calls <= MAX_CALLS) {
        history[calls - 1] = {how, size};
    }
    if (calls == fail_at) {
        failed = {how, size};
        return true;
    }
    return false;
}

void remember(void *p) {
    for (void *&slot : live) {
        if (slot == nullptr) {
            slot = p;
            return;
        }
    }
}

void forget(void *p) {
    for (void *&slot : live) {
        if (slot == p) {
            slot = nullptr;
            return;
        }
    }
}

template <class Alloc> void *allocate(alloc_shim::kind how, size_t size, Alloc alloc) {
    if (!armed.load(std::memory_order_relaxed)) {
        return alloc();
    }
    if (count_call(how, size)) {
        errno = ENOMEM;
        return nullptr;
    }
    void *p = alloc();
    if (p != nullptr) {
        remember(p);
    }
    return p;
}

} // namespace

// The project builds with hidden visibility by default. g++ leaves these three
// visible anyway because they are built-in functions, clang does not: marked
// here, so that they reach the executable's dynamic symbols and the loader
// binds every other object's calls to them.
#define SHIM_EXPORT __attribute__((visibility("default")))

extern "C" SHIM_EXPORT void *malloc(size_t size) {
    resolve();
    if (real_malloc == nullptr) {
        return bootstrap_alloc(size);
    }
    return allocate(alloc_shim::kind::malloc, size, [&] { return real_malloc(size); });
}

extern "C" SHIM_EXPORT void *calloc(size_t count, size_t size) {
    resolve();
    if (real_calloc == nullptr) {
        return count != 0 && size > SIZE_MAX / count ? nullptr : bootstrap_alloc(count * size);
    }
    return allocate(alloc_shim::kind::calloc, count * size,
                    [&] { return real_calloc(count, size); });
}

extern "C" SHIM_EXPORT void free(void *p) {
    if (p == nullptr || from_bootstrap(p)) {
        return;
    }
    forget(p);
    real_free(p); // set: a block not from the bootstrap came from the real allocator
}

namespace alloc_shim {

void arm(size_t n) {
    fail_at = n;
    calls = 0;
    failed = {};
    memset(live, 0, sizeof live);
    armed.store(true);
}

size_t disarm() {
    armed.store(false);
    return calls;
}

call failed_call() {
    return failed;
}

call nth_call(size_t n) {
    return n >= 1 && n <= calls && n <= MAX_CALLS ? history[n - 1] : call{};
}

size_t outstanding() {
    size_t n = 0;
    for (void *slot : live) {
        n += slot != nullptr ? 1 : 0;
    }
    return n;
}

} // namespace alloc_shim
