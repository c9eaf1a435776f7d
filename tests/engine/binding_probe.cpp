// Loads two modules into one process, the first with the scope given, and
// checks that each converts as it does alone: its one-shot conversion, its
// handles and its engine entry points reach its own code and data, whatever
// the other module (or, built with BINDING_DECOY, this program) defines
// under the same names.
//
//     binding_probe global|local <forward module> <decoding module> [first]
//
// "first" names which module is loaded first (forward or decode, default
// forward). A UCS-2BE text goes to BIG5 through the forward module and back
// through the decoding one, by each way in: it must come back unchanged, and
// the BIG5 must be the text's. Exit status 0 when every way holds.
#include "icv/icv_types.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

#ifdef BINDING_DECOY
// Definitions of the modules' names in the program's global scope, which the
// modules' calls between their own entry points must not reach.
// (The program is built with default visibility and exports its symbols.)
extern "C" {
extern const encoding_desc ucs2be_desc = {};
extern const encoding_desc big5_desc = {};
extern const encoding_desc big5_decode_desc = {};
const int _lib_version = 99;
void *_icv_open(void) {
    return ICV_MODULE_OPEN_FAILED;
}
void *_icv_open_attr(int, void *) {
    return ICV_MODULE_OPEN_FAILED;
}
size_t _icv_iconv(void *, char **, size_t *, char **, size_t *) {
    return static_cast<size_t>(-1);
}
void _icv_close(void *) {}
int _generic_iconv_open(conv_state *) {
    return 0;
}
void _generic_iconv_close(conv_state *) {}
size_t _generic_iconv(conv_state *, char **, size_t *, char **, size_t *) {
    return static_cast<size_t>(-1);
}
}
#endif

namespace {

// "桃花源記 Peach Blossom" in UCS-2BE and in BIG5.
const std::string TEXT_UCS2("\x68\x43\x82\xb1\x6e\x90\x8a\x18"
                            "\0 \0P\0e\0a\0c\0h",
                            20);
const std::string TEXT_BIG5("\xae\xe7\xaa\xe1\xb7\xbd\xb0\x4f Peach", 14);

struct module {
    const char *path;
    void *lib = nullptr;
    template <class F> F fn(const char *name) const {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
};

bool failed = false;

void check(bool ok, const char *module_path, const char *way) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s converts otherwise than it does alone\n", module_path, way);
        failed = true;
    }
}

std::string by_iconvstr(const module &m, const std::string &in) {
    auto fn = m.fn<icv_iconvstr_fn_t>("_icv_iconvstr");
    std::string buf = in;
    char out[64];
    size_t in_len = buf.size();
    size_t out_len = sizeof out;
    if (fn(buf.data(), &in_len, out, &out_len, 0) == static_cast<size_t>(-1)) {
        return "(failed)";
    }
    return std::string(out, sizeof out - out_len);
}

std::string by_handle(const module &m, const std::string &in, bool with_attr) {
    void *cd = with_attr ? m.fn<icv_open_attr_fn_t>("_icv_open_attr")(0, nullptr)
                         : m.fn<icv_open_fn_t>("_icv_open")();
    if (cd == ICV_MODULE_OPEN_FAILED) {
        return "(open failed)";
    }
    std::string buf = in;
    char out[64];
    char *inp = buf.data();
    char *outp = out;
    size_t in_left = buf.size();
    size_t out_left = sizeof out;
    const size_t ret = m.fn<icv_iconv_fn_t>("_icv_iconv")(cd, &inp, &in_left, &outp, &out_left);
    m.fn<icv_close_fn_t>("_icv_close")(cd);
    return ret == static_cast<size_t>(-1) ? "(failed)" : std::string(out, sizeof out - out_left);
}

// A state built around the module's own exported descriptors.
std::string by_engine(const module &m, const char *from, const char *to, const std::string &in) {
    using open_fn = int (*)(conv_state *);
    using close_fn = void (*)(conv_state *);
    using iconv_fn = size_t (*)(conv_state *, char **, size_t *, char **, size_t *);
    conv_state st{};
    st.from_enc = m.fn<const encoding_desc *>(from);
    st.to_enc = m.fn<const encoding_desc *>(to);
    if (st.from_enc == nullptr || st.to_enc == nullptr ||
        m.fn<open_fn>("_generic_iconv_open")(&st) != 1) {
        return "(open failed)";
    }
    std::string buf = in;
    char out[64];
    char *inp = buf.data();
    char *outp = out;
    size_t in_left = buf.size();
    size_t out_left = sizeof out;
    const size_t ret = m.fn<iconv_fn>("_generic_iconv")(&st, &inp, &in_left, &outp, &out_left);
    m.fn<close_fn>("_generic_iconv_close")(&st);
    return ret == static_cast<size_t>(-1) ? "(failed)" : std::string(out, sizeof out - out_left);
}

void check_module(const module &m, const std::string &in, const std::string &expected,
                  const char *from, const char *to) {
    check(by_iconvstr(m, in) == expected, m.path, "_icv_iconvstr");
    check(by_handle(m, in, false) == expected, m.path, "a handle of _icv_open");
    check(by_handle(m, in, true) == expected, m.path, "a handle of _icv_open_attr");
    check(by_engine(m, from, to, in) == expected, m.path, "_generic_iconv");
    const int *version = m.fn<const int *>("_lib_version");
    check(version != nullptr && *version == 1, m.path, "_lib_version");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s global|local <forward> <decode> [forward|decode]\n",
                     argv[0]);
        return 2;
    }
    const int first_scope = std::strcmp(argv[1], "global") == 0 ? RTLD_GLOBAL : RTLD_LOCAL;
    module forward{argv[2]};
    module decode{argv[3]};
    const bool decode_first = argc > 4 && std::strcmp(argv[4], "decode") == 0;
    module &first = decode_first ? decode : forward;
    module &second = decode_first ? forward : decode;
    first.lib = dlopen(first.path, RTLD_NOW | first_scope);
    second.lib = dlopen(second.path, RTLD_NOW | RTLD_LOCAL);
    if (first.lib == nullptr || second.lib == nullptr) {
        std::fprintf(stderr, "cannot load: %s\n", dlerror());
        return 2;
    }
    check_module(forward, TEXT_UCS2, TEXT_BIG5, "ucs2be_desc", "big5_desc");
    check_module(decode, TEXT_BIG5, TEXT_UCS2, "big5_decode_desc", "ucs2be_desc");
    return failed ? 1 : 0;
}
