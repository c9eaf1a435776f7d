// The module as the framework sees it: a shared object loaded with dlopen,
// which loads the transliteration plug-in from its configured path once, for
// the handles that switch transliteration on, and shares it between them.
#include "BIG5_exports.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <string>

// Every dlopen and dlsym of the process, the module copies' included, comes
// here first (the executable exports both) and goes on to the loader's.
namespace {
std::atomic<int> loader_calls{0};

using dlsym_fn = void *(*)(void *, const char *);
dlsym_fn next_dlsym() {
    static const auto next = reinterpret_cast<dlsym_fn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
    return next;
}
} // namespace

extern "C" void *dlopen(const char *file, int mode) noexcept {
    using dlopen_fn = void *(*)(const char *, int);
    static const auto next = reinterpret_cast<dlopen_fn>(next_dlsym()(RTLD_NEXT, "dlopen"));
    ++loader_calls;
    return next(file, mode);
}

extern "C" void *dlsym(void *handle, const char *name) noexcept {
    ++loader_calls;
    return next_dlsym()(handle, name);
}

namespace {

template <class Fn> Fn symbol(void *lib, const char *name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

struct module {
    void *lib = nullptr;
    decltype(&_icv_open_attr) open_attr = nullptr;
    decltype(&_icv_iconv) iconv = nullptr;
    decltype(&_icv_close) close = nullptr;
    decltype(&_icv_iconvctl) iconvctl = nullptr;
    decltype(&_icv_iconvstr) iconvstr = nullptr;

    explicit module(const char *path) : lib(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(lib, nullptr) << dlerror();
        if (lib != nullptr) {
            open_attr = symbol<decltype(open_attr)>(lib, "_icv_open_attr");
            iconv = symbol<decltype(iconv)>(lib, "_icv_iconv");
            close = symbol<decltype(close)>(lib, "_icv_close");
            iconvctl = symbol<decltype(iconvctl)>(lib, "_icv_iconvctl");
            iconvstr = symbol<decltype(iconvstr)>(lib, "_icv_iconvstr");
        }
    }
    ~module() { unload(); }
    void unload() {
        if (lib != nullptr) {
            dlclose(lib);
            lib = nullptr;
        }
    }

    conv_state *open(int flags) {
        void *cd = open_attr(flags, nullptr);
        EXPECT_NE(cd, ICV_MODULE_OPEN_FAILED);
        return static_cast<conv_state *>(cd);
    }

    void switch_translit(conv_state *st, int on) {
        EXPECT_EQ(iconvctl(st, REQ_SET_TRANSLIT, &on), 0);
    }

    // Converts UCS-2BE input on the handle; returns output and result.
    std::pair<std::string, size_t> convert(conv_state *st, const std::string &in) {
        char out[256];
        char *inp = const_cast<char *>(in.data());
        size_t inleft = in.size();
        char *outp = out;
        size_t outleft = sizeof out;
        const size_t result = iconv(st, &inp, &inleft, &outp, &outleft);
        return {std::string(out, outp), result};
    }

    // The same on a fresh handle.
    std::pair<std::string, size_t> convert(const std::string &in, int flags) {
        conv_state *st = open(flags);
        const auto result = convert(st, in);
        close(st);
        return result;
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
// e, EUR, the BIG5 em dash A158 and fi, each counted.
const std::pair<std::string, size_t> TRANSLITERATED{"eEUR\xA1\x58"
                                                    "fi",
                                                    4};
const std::pair<std::string, size_t> REPLACED{"????", 4};

TEST(ModuleLoad, PluginLoadedOnlyForHandlesThatAskForIt) {
    module m(MODULE_WITH_PLUGIN);
    ASSERT_NE(m.open_attr, nullptr);
    conv_state *plain = m.open(0);
    EXPECT_EQ(plain->translit_lib, nullptr);
    EXPECT_EQ(plain->translit_fn, nullptr);
    EXPECT_EQ(m.convert(plain, LACKING), REPLACED);
    EXPECT_FALSE(plugin_loaded(PLUGIN));

    // Asked for at open, or switched on by a control request.
    conv_state *at_open = m.open(CONV_NON_ID_TRANSLIT);
    EXPECT_NE(at_open->translit_lib, nullptr);
    EXPECT_NE(at_open->translit_fn, nullptr);
    EXPECT_EQ(m.convert(at_open, LACKING), TRANSLITERATED);
    m.switch_translit(plain, 1);
    EXPECT_EQ(plain->translit_lib, at_open->translit_lib);
    EXPECT_EQ(m.convert(plain, LACKING), TRANSLITERATED);
    // Switched off, it is only no longer used.
    m.switch_translit(plain, 0);
    EXPECT_EQ(m.convert(plain, LACKING), REPLACED);
    int flags = CONV_NON_ID_TRANSLIT;
    conv_state *by_flags = m.open(0);
    EXPECT_EQ(m.iconvctl(by_flags, REQ_SET_FLAGS, &flags), 0);
    EXPECT_EQ(m.convert(by_flags, LACKING), TRANSLITERATED);
    m.close(plain);
    m.close(at_open);
    m.close(by_flags);
}

TEST(ModuleLoad, OneShotNeverLoadsThePlugin) {
    module m(MODULE_WITH_PLUGIN);
    ASSERT_NE(m.iconvstr, nullptr);
    std::string in = LACKING;
    size_t in_len = in.size();
    char out[16];
    size_t out_len = sizeof out;
    const int before = loader_calls;
    EXPECT_EQ(m.iconvstr(in.data(), &in_len, out, &out_len, ~0), 4u);
    EXPECT_EQ(loader_calls, before);
    EXPECT_EQ(std::string(out, sizeof out - out_len), "????");
    EXPECT_FALSE(plugin_loaded(PLUGIN));
}

TEST(ModuleLoad, HandlesShareOneLoadThatOutlivesThem) {
    module m(MODULE_WITH_PLUGIN);
    ASSERT_NE(m.open_attr, nullptr);
    conv_state *first = m.open(CONV_NON_ID_TRANSLIT);
    ASSERT_NE(first->translit_fn, nullptr);

    // While it is loaded, a handle that asks for it costs no dlopen or dlsym,
    // also after every handle holding it has been closed.
    const int before = loader_calls;
    conv_state *second = m.open(CONV_NON_ID_TRANSLIT);
    conv_state *third = m.open(0);
    m.switch_translit(third, 1);
    EXPECT_EQ(second->translit_lib, first->translit_lib);
    EXPECT_EQ(second->translit_fn, first->translit_fn);
    EXPECT_EQ(third->translit_fn, first->translit_fn);
    m.close(first);
    m.close(second);
    m.close(third);
    conv_state *later = m.open(CONV_NON_ID_TRANSLIT);
    EXPECT_EQ(m.convert(later, LACKING), TRANSLITERATED);
    m.close(later);
    EXPECT_EQ(loader_calls, before);

    EXPECT_TRUE(plugin_loaded(PLUGIN));
    m.unload(); // the module gives its load back when it is itself unloaded
    EXPECT_FALSE(plugin_loaded(PLUGIN));
}

TEST(ModuleLoad, EngineCloseClearsThePluginReference) {
    module m(MODULE_WITH_PLUGIN);
    ASSERT_NE(m.lib, nullptr);
    const auto open = symbol<decltype(&_generic_iconv_open)>(m.lib, "_generic_iconv_open");
    const auto close = symbol<decltype(&_generic_iconv_close)>(m.lib, "_generic_iconv_close");
    conv_state st{};
    st.from_enc = symbol<const encoding_desc *>(m.lib, "ucs2be_desc");
    st.to_enc = symbol<const encoding_desc *>(m.lib, "big5_desc");
    st.flags = CONV_NON_ID_TRANSLIT; // asked for before the engine open
    ASSERT_EQ(open(&st), 1);
    EXPECT_NE(st.translit_lib, nullptr);
    EXPECT_NE(st.translit_fn, nullptr);
    close(&st);
    EXPECT_EQ(st.translit_lib, nullptr);
    EXPECT_EQ(st.translit_fn, nullptr);
}

TEST(ModuleLoad, PluginAbsent) {
    module m(MODULE_WITHOUT_PLUGIN);
    ASSERT_NE(m.open_attr, nullptr);
    conv_state *st = m.open(CONV_NON_ID_TRANSLIT);
    EXPECT_EQ(st->translit_lib, nullptr);
    EXPECT_EQ(st->translit_fn, nullptr);
    EXPECT_EQ(m.convert(st, LACKING), REPLACED);
    m.close(st);
}

TEST(ModuleLoad, PluginInstalledWhileRunningIsFoundByTheNextHandle) {
    std::filesystem::create_directories(std::filesystem::path(LATE_PLUGIN).parent_path());
    std::filesystem::remove(LATE_PLUGIN);
    module m(MODULE_PLUGIN_INSTALLED_LATER);
    ASSERT_NE(m.open_attr, nullptr);
    conv_state *early = m.open(CONV_NON_ID_TRANSLIT);
    EXPECT_EQ(early->translit_lib, nullptr);
    EXPECT_EQ(m.convert(early, LACKING), REPLACED);

    std::filesystem::copy_file(PLUGIN, LATE_PLUGIN);
    EXPECT_EQ(m.convert(LACKING, CONV_NON_ID_TRANSLIT), TRANSLITERATED);
    m.switch_translit(early, 1); // asking again finds it too
    EXPECT_EQ(m.convert(early, LACKING), TRANSLITERATED);
    m.close(early);
    m.unload();
    std::filesystem::remove(LATE_PLUGIN);
}

// A module that knows the plug-in's place beside it (an install's layout)
// looks there only: copied or staged away from its install, it never loads
// the configured path's plug-in, which belongs to another install.
TEST(ModuleLoad, AModuleLoadsOnlyThePlugInOfItsOwnInstall) {
    const auto beside =
        std::filesystem::path(MODULE_OF_OWN_INSTALL).parent_path() / "cjkv_translit.so.1";
    std::filesystem::remove(beside);
    module m(MODULE_OF_OWN_INSTALL);
    ASSERT_NE(m.open_attr, nullptr);
    EXPECT_EQ(m.convert(LACKING, CONV_NON_ID_TRANSLIT), REPLACED);
    EXPECT_FALSE(plugin_loaded(PLUGIN));

    std::filesystem::copy_file(PLUGIN, beside);
    EXPECT_EQ(m.convert(LACKING, CONV_NON_ID_TRANSLIT), TRANSLITERATED);
    EXPECT_TRUE(plugin_loaded(beside.c_str()));
    EXPECT_FALSE(plugin_loaded(PLUGIN));
    m.unload();
    std::filesystem::remove(beside);
}

TEST(ModuleLoad, PluginWithoutEntry) {
    module m(MODULE_PLUGIN_WITHOUT_ENTRY);
    ASSERT_NE(m.open_attr, nullptr);
    conv_state *st = m.open(CONV_NON_ID_TRANSLIT);
    EXPECT_NE(st->translit_lib, nullptr);
    EXPECT_EQ(st->translit_fn, nullptr);
    EXPECT_EQ(m.convert(st, LACKING), REPLACED);
    m.close(st);
    EXPECT_TRUE(plugin_loaded(PLUGIN_WITHOUT_ENTRY));
    m.unload();
    EXPECT_FALSE(plugin_loaded(PLUGIN_WITHOUT_ENTRY));
}

} // namespace
