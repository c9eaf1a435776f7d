// The transliteration plug-in, loaded once for the module and shared by the
// handles that have transliteration switched on. This is the module's only
// mutable global data:
//
// - A handle takes a reference when transliteration is switched on (at open
//   or by a control request) and gives it back when it is closed. Conversion
//   calls read only the handle's own copy of the entry point: no lock there.
// - The first reference loads the plug-in (dlopen, dlsym of its two entry
//   points) under a mutex (POSIX's own: the modules link no C++ runtime).
//   Once published, the loader handle and the entry point never change, so
//   every later reference is one atomic increment, without dlopen or dlsym.
// - A plug-in that cannot be loaded is not remembered as absent: the next
//   handle that asks tries again, so one installed while the process runs
//   is found.
// - The plug-in stays mapped when the last handle gives its reference back,
//   so that handles opened one after another do not map and unmap it each
//   time. The module releases it when it is itself unloaded, unless a
//   handle still holds it.
#include "translit_plugin.h"

#include "engine_internal.h"
#include "icv/engine.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace {

struct shared_plugin {
    pthread_mutex_t loading = PTHREAD_MUTEX_INITIALIZER; // held only while loading
    std::atomic<void *> lib{nullptr};                    // set once, after fn
    std::atomic<translit_fn_t> fn{nullptr};              // may stay null: no entry point
    std::atomic<translit_fn_t> generic{nullptr};         // may stay null, as fn
    std::atomic<size_t> holders{0};                      // handles holding a reference
};

constinit shared_plugin plugin;

// Holds plugin.loading for its scope.
struct loading_lock {
    loading_lock() { pthread_mutex_lock(&plugin.loading); }
    ~loading_lock() { pthread_mutex_unlock(&plugin.loading); }
    loading_lock(const loading_lock &) = delete;
    loading_lock &operator=(const loading_lock &) = delete;
};

// The loader handle, loading the plug-in when no thread has yet; null when
// it cannot be loaded.
void *loaded_plugin() {
    void *lib = plugin.lib.load(std::memory_order_acquire);
    if (lib != nullptr) {
        return lib;
    }
    const loading_lock lock;
    lib = plugin.lib.load(std::memory_order_relaxed);
    if (lib == nullptr) {
        char path[GENERIC_TRANSLIT_PATH_MAX];
        if (generic_translit_location(path)) {
            lib = dlopen(path, RTLD_LAZY);
        }
        if (lib != nullptr) {
            auto *fn = reinterpret_cast<translit_fn_t>(dlsym(lib, "transliterate"));
            auto *generic = reinterpret_cast<translit_fn_t>(dlsym(lib, "transliterate_generic"));
            plugin.fn.store(fn, std::memory_order_relaxed);
            plugin.generic.store(generic, std::memory_order_relaxed);
            plugin.lib.store(lib, std::memory_order_release);
        }
    }
    return lib;
}

[[gnu::destructor]] void release_at_unload() {
    void *lib = plugin.lib.load(std::memory_order_acquire);
    if (lib != nullptr && plugin.holders.load(std::memory_order_acquire) == 0) {
        dlclose(lib);
    }
}

} // namespace

void translit_plugin_acquire(conv_state *st) {
    if (st->translit_lib != nullptr) {
        return;
    }
    const int saved_errno = errno; // a failed load must not change it
    void *lib = loaded_plugin();
    errno = saved_errno;
    if (lib == nullptr) {
        return;
    }
    plugin.holders.fetch_add(1, std::memory_order_relaxed);
    st->translit_fn = plugin.fn.load(std::memory_order_relaxed);
    st->translit_lib = lib;
}

void translit_plugin_release(conv_state *st) {
    if (st->translit_lib == nullptr) {
        return;
    }
    plugin.holders.fetch_sub(1, std::memory_order_release);
    st->translit_lib = nullptr;
    st->translit_fn = nullptr;
}

translit_fn_t translit_plugin_generic(const conv_state *st) {
    // The state's reference was taken after the plug-in was published.
    if (st->translit_lib == nullptr ||
        st->translit_lib != plugin.lib.load(std::memory_order_relaxed) ||
        st->translit_fn != plugin.fn.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    return plugin.generic.load(std::memory_order_relaxed);
}
