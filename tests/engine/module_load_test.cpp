// The module as the framework sees it: a shared object loaded with dlopen,
// whose open loads the transliteration plug-in from its configured path.
#include "icv/icv_module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {

struct module {
    void *lib = nullptr;
    decltype(&_icv_open_attr) open_attr = nullptr;
    decltype(&_icv_iconv) iconv = nullptr;
    decltype(&_icv_close) close = nullptr;

    explicit module(const char *path) : lib(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(lib, nullptr) << dlerror();
        if (lib != nullptr) {
            open_attr = reinterpret_cast<decltype(open_attr)>(dlsym(lib, "_icv_open_attr"));
            iconv = reinterpret_cast<decltype(iconv)>(dlsym(lib, "_icv_iconv"));
            close = reinterpret_cast<decltype(close)>(dlsym(lib, "_icv_close"));
        }
    }
    ~module() {
        if (lib != nullptr) {
            dlclose(lib);
        }
    }

    // Converts UCS-2BE input on a fresh handle; returns output and result.
    std::pair<std::string, size_t> convert(const std::string &in, int flags) {
        void *cd = open_attr(flags, nullptr);
        EXPECT_NE(cd, reinterpret_cast<void *>(-1));
        char out[256];
        char *inp = const_cast<char *>(in.data());
        size_t inleft = in.size();
        char *outp = out;
        size_t outleft = sizeof out;
        const size_t result = iconv(cd, &inp, &inleft, &outp, &outleft);
        close(cd);
        return {std::string(out, outp), result};
    }
};

bool plugin_loaded(const char *path) {
    void *h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        dlclose(h);
    }
    return h != nullptr;
}

// é, €, ― (U+2015) and ﬁ in UCS-2BE.
const std::string LACKING("\x00\xE9\x20\xAC\x20\x15\xFB\x01", 8);

TEST(ModuleLoad, PluginPresent) {
    module m(MODULE_WITH_PLUGIN);
    ASSERT_NE(m.open_attr, nullptr);
    void *cd = m.open_attr(0, nullptr);
    const auto *st = static_cast<const conv_state *>(cd);
    EXPECT_NE(st->translit_lib, nullptr);
    EXPECT_NE(st->translit_fn, nullptr);
    m.close(cd);

    // e, EUR, the BIG5 em dash A158 and fi, each counted.
    EXPECT_EQ(m.convert(LACKING, CONV_NON_ID_TRANSLIT), std::make_pair(std::string("eEUR\xA1\x58"
                                                                                   "fi"),
                                                                       size_t{4}));
    // The plug-in is loaded whatever the flags; it is only used with the flag.
    EXPECT_EQ(m.convert(LACKING, 0), std::make_pair(std::string("????"), size_t{4}));
}

TEST(ModuleLoad, PluginAbsent) {
    module m(MODULE_WITHOUT_PLUGIN);
    ASSERT_NE(m.open_attr, nullptr);
    void *cd = m.open_attr(CONV_NON_ID_TRANSLIT, nullptr);
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    EXPECT_EQ(static_cast<const conv_state *>(cd)->translit_lib, nullptr);
    EXPECT_EQ(static_cast<const conv_state *>(cd)->translit_fn, nullptr);
    m.close(cd);
    EXPECT_EQ(m.convert(LACKING, CONV_NON_ID_TRANSLIT),
              std::make_pair(std::string("????"), size_t{4}));
}

TEST(ModuleLoad, PluginWithoutEntry) {
    module m(MODULE_PLUGIN_WITHOUT_ENTRY);
    ASSERT_NE(m.open_attr, nullptr);
    void *cd = m.open_attr(CONV_NON_ID_TRANSLIT, nullptr);
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    EXPECT_NE(static_cast<const conv_state *>(cd)->translit_lib, nullptr);
    EXPECT_EQ(static_cast<const conv_state *>(cd)->translit_fn, nullptr);
    EXPECT_TRUE(plugin_loaded(PLUGIN_WITHOUT_ENTRY));
    m.close(cd);
    EXPECT_FALSE(plugin_loaded(PLUGIN_WITHOUT_ENTRY)); // the close released it
    EXPECT_EQ(m.convert(LACKING, CONV_NON_ID_TRANSLIT).first, "????");
}

TEST(ModuleLoad, EachHandleHoldsItsOwnReference) {
    module m(MODULE_WITH_PLUGIN);
    ASSERT_NE(m.open_attr, nullptr);
    void *a = m.open_attr(0, nullptr);
    void *b = m.open_attr(0, nullptr);
    m.close(a);
    EXPECT_TRUE(plugin_loaded(PLUGIN));
    m.close(b);
    EXPECT_FALSE(plugin_loaded(PLUGIN));
}

} // namespace
