// The module's step when it is not the last of a chain, driven the way glibc
// drives it: a hand-built chain whose next step takes whole characters within
// a budget and then reports a full output, reached through a builtin (plain)
// or a loaded (mangled) function pointer.
#include "gconv_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dlfcn.h>
#include <gconv.h>
#include <string>
#include <vector>

namespace {

using namespace gconvtest;

#if defined(__x86_64__)

uintptr_t mangle(uintptr_t p, uintptr_t guard) {
    const uintptr_t x = p ^ guard;
    return (x << 17) | (x >> 47);
}

template <class Fn> Fn mangled(Fn fn, uintptr_t guard) {
    return reinterpret_cast<Fn>(mangle(reinterpret_cast<uintptr_t>(fn), guard));
}

// The next step: takes whole BIG5 characters, at most `budget` bytes a call.
struct next_step_log {
    std::string taken;
    size_t budget = 0;
    int flushes = 0;
};
next_step_log next_log;

int next_step(__gconv_step *, __gconv_step_data *, const unsigned char **inptrp,
              const unsigned char *inend, unsigned char **, size_t *, int do_flush, int) {
    if (do_flush) {
        ++next_log.flushes;
        return __GCONV_EMPTY_INPUT;
    }
    const unsigned char *in = *inptrp;
    size_t used = 0;
    while (in < inend) {
        const size_t len = *in >= 0x81 ? 2 : 1;
        if (used + len > next_log.budget || in + len > inend) {
            break;
        }
        next_log.taken.append(reinterpret_cast<const char *>(in), len);
        in += len;
        used += len;
    }
    *inptrp = in;
    return in == inend ? __GCONV_EMPTY_INPUT : __GCONV_FULL_OUTPUT;
}

struct module_functions {
    void *lib = dlopen(GCONV_DIR "/BIG5-ICV.so", RTLD_NOW | RTLD_LOCAL);
    __gconv_fct fct = reinterpret_cast<__gconv_fct>(dlsym(lib, "gconv"));
    __gconv_init_fct init = reinterpret_cast<__gconv_init_fct>(dlsym(lib, "gconv_init"));
    __gconv_end_fct end = reinterpret_cast<__gconv_end_fct>(dlsym(lib, "gconv_end"));
    ~module_functions() { dlclose(lib); }
};

// A chain of the module's INTERNAL -> BIG5-ICV step and next_step.
struct chain {
    module_functions m;
    char from[16] = "INTERNAL";
    char to[16] = "BIG5-ICV//";
    __gconv_step steps[2]{};
    __gconv_step_data data[2]{};
    std::vector<unsigned char> buffer;

    // `own_guards`: the guards the module's own three functions are mangled
    // with; `next_loaded`: the next step comes from a shared object.
    chain(const uintptr_t (&own_guards)[3], bool next_loaded, uintptr_t guard, size_t room)
        : buffer(room) {
        int marker = 0;
        steps[0].__shlib_handle = reinterpret_cast<__gconv_loaded_object *>(&marker);
        steps[0].__from_name = from;
        steps[0].__to_name = to;
        steps[0].__fct = mangled(m.fct, own_guards[0]);
        steps[0].__init_fct = mangled(m.init, own_guards[1]);
        steps[0].__end_fct = mangled(m.end, own_guards[2]);
        steps[1].__shlib_handle =
            next_loaded ? reinterpret_cast<__gconv_loaded_object *>(&marker) : nullptr;
        steps[1].__fct = next_loaded ? mangled(&next_step, guard) : &next_step;
        EXPECT_EQ(m.init(&steps[0]), __GCONV_OK);
        steps[0].__shlib_handle = nullptr; // marker goes out of scope; only init looks
        for (__gconv_step_data &d : data) {
            d.__statep = &d.__state;
        }
        data[0].__outbuf = buffer.data();
        data[0].__outbufend = buffer.data() + buffer.size();
        data[1].__flags = __GCONV_IS_LAST;
    }
    ~chain() { m.end(&steps[0]); }

    // What glibc does with the first step: calls it until the input is used
    // up, and once more with do_flush.
    int convert(const std::string &internal, size_t *irreversible) {
        const auto *in = reinterpret_cast<const unsigned char *>(internal.data());
        const unsigned char *const end = in + internal.size();
        int status = __GCONV_FULL_OUTPUT;
        for (int calls = 0; in != end && calls < 100000; ++calls) {
            status = m.fct(&steps[0], &data[0], &in, end, nullptr, irreversible, 0, 0);
            if (status != __GCONV_FULL_OUTPUT && status != __GCONV_EMPTY_INPUT) {
                return status;
            }
        }
        return m.fct(&steps[0], &data[0], nullptr, nullptr, nullptr, irreversible, 1, 0);
    }
};

std::string as_internal(const std::vector<uint16_t> &units) {
    std::string out;
    for (uint32_t u : units) {
        out.append(reinterpret_cast<const char *>(&u), sizeof u);
    }
    return out;
}

constexpr uintptr_t GUARD = 0x5DEECE66D1234567u;
constexpr uintptr_t SAME[3] = {GUARD, GUARD, GUARD};

TEST(GconvChain, NextStepGetsEverythingWhateverItTakesAtATime) {
    const std::vector<uint16_t> text = make_text(3000, WITH_LACKING | WITH_BOMS, 21);
    const reference_result want = module_convert(to_ucs2be(text), 0);
    for (bool loaded : {false, true}) {
        for (size_t budget : {size_t{2}, size_t{37}, size_t{5000}}) {
            for (size_t room : {size_t{24}, size_t{100}, size_t{8192}}) {
                next_log = {};
                next_log.budget = budget;
                chain c(SAME, loaded, GUARD, room);
                size_t irreversible = 0;
                EXPECT_EQ(c.convert(as_internal(text), &irreversible), __GCONV_EMPTY_INPUT);
                EXPECT_EQ(first_difference(next_log.taken, want.out), "")
                    << "loaded " << loaded << " budget " << budget << " room " << room;
                EXPECT_EQ(irreversible, want.count);
                EXPECT_EQ(next_log.flushes, 1);
            }
        }
    }
}

TEST(GconvChain, LoadedNextStepIsNotCalledWithoutAKnownGuard) {
    const uintptr_t differing[3] = {GUARD, GUARD ^ 1, GUARD};
    next_log = {};
    next_log.budget = 100;
    chain c(differing, true, GUARD, 100);
    size_t irreversible = 0;
    const std::string in = as_internal({'a', 'b'});
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    EXPECT_EQ(c.m.fct(&c.steps[0], &c.data[0], &p, p + in.size(), nullptr, &irreversible, 0, 0),
              __GCONV_ILLEGAL_DESCRIPTOR);
    EXPECT_EQ(next_log.taken, "");
}

#endif

} // namespace
