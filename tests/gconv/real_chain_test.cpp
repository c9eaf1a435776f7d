// The module's step ahead of real glibc steps, with glibc's own mangling:
// the module's step and glibc's INTERNAL -> EUC-TW step (loaded from a
// shared object, its function mangled) or INTERNAL -> UTF-8 (builtin, plain)
// are taken from descriptors glibc opened and set one after the other. The
// module's BIG5 output of A NUL NUL NUL is the internal form of "A", which
// the next step can read, so that whatever reaches it comes out as text.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <gconv.h>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

const __gconv_step *last_step(iconv_t cd) {
    const auto *info = reinterpret_cast<const __gconv_info *>(cd);
    return &info->__steps[info->__nsteps - 1];
}

struct opened {
    iconv_t cd;
    opened(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~opened() {
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd);
        }
    }
};

// The module's INTERNAL -> BIG5-ICV step followed by `next` (a copy of a
// step glibc set up), fed `text` as glibc's internal form.
std::string through_chain(const __gconv_step &ours, const __gconv_step &next,
                          const std::string &text, int *status) {
    void *lib = dlopen(GCONV_DIR "/BIG5-ICV.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(lib, nullptr);
    const auto fct = reinterpret_cast<__gconv_fct>(dlsym(lib, "gconv"));
    __gconv_step chain[2] = {ours, next};
    __gconv_step_data data[2]{};
    std::vector<unsigned char> middle(64), out(4096);
    for (__gconv_step_data &d : data) {
        d.__statep = &d.__state;
    }
    data[0].__outbuf = middle.data();
    data[0].__outbufend = middle.data() + middle.size();
    data[1].__outbuf = out.data();
    data[1].__outbufend = out.data() + out.size();
    data[1].__flags = __GCONV_IS_LAST;
    std::string internal;
    for (unsigned char c : text) {
        for (uint32_t value : {static_cast<uint32_t>(c), 0u, 0u, 0u}) {
            internal.append(reinterpret_cast<const char *>(&value), sizeof value);
        }
    }
    const auto *in = reinterpret_cast<const unsigned char *>(internal.data());
    size_t irreversible = 0;
    *status = fct(&chain[0], &data[0], &in, in + internal.size(), nullptr, &irreversible, 0, 0);
    dlclose(lib);
    return std::string(reinterpret_cast<const char *>(out.data()),
                       static_cast<size_t>(data[1].__outbuf - out.data()));
}

TEST(GconvRealChain, NextStepLoadedOrBuiltinIsCalledThroughGlibcsPointers) {
    opened ours("BIG5-ICV", "UTF-8");
    opened euc_tw("EUC-TW", "UTF-8");
    opened utf8("UTF-8", "UCS-4LE");
    ASSERT_NE(ours.cd, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(euc_tw.cd, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(utf8.cd, reinterpret_cast<iconv_t>(-1));
    const __gconv_step &own = *last_step(ours.cd);
    ASSERT_STREQ(own.__to_name, "BIG5-ICV//");
    const __gconv_step &loaded = *last_step(euc_tw.cd);
    const __gconv_step &builtin = *last_step(utf8.cd);
    ASSERT_NE(loaded.__shlib_handle, nullptr);
    ASSERT_EQ(builtin.__shlib_handle, nullptr);
    // Longer than the module's buffer, so that the next step is called again.
    const std::string text = "Hello, chains of steps! 0123456789";
    for (const __gconv_step *next : {&loaded, &builtin}) {
        int status = 0;
        EXPECT_EQ(through_chain(own, *next, text, &status), text) << next->__to_name;
        EXPECT_EQ(status, __GCONV_EMPTY_INPUT) << next->__to_name;
    }
}

} // namespace
