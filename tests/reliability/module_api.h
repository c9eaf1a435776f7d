// The module's entry points as a table, so that one test drives either the
// static engine (whose plug-in path has no file: "plug-in absent") or a copy
// of the module loaded with dlopen whose plug-in is the one built in the tree.
#ifndef TESTS_RELIABILITY_MODULE_API_H
#define TESTS_RELIABILITY_MODULE_API_H

#include "../engine/support.h"
#include "BIG5_exports.h"

#include <cerrno>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace test {

struct module_api {
    const char *name;
    icv_open_fn_t open;
    icv_open_attr_fn_t open_attr;
    icv_iconv_fn_t iconv;
    icv_close_fn_t close;
    icv_iconvctl_fn_t iconvctl;
    icv_iconvstr_fn_t iconvstr;
};

inline module_api static_engine() {
    return {"plug-in absent", _icv_open,     _icv_open_attr, _icv_iconv,
            _icv_close,       _icv_iconvctl, _icv_iconvstr};
}

// The module file at `path`, loaded for the object's lifetime.
class loaded_module {
  public:
    explicit loaded_module(const char *path) : lib_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (lib_ == nullptr) {
            return;
        }
        api_ = {"plug-in present",
                sym<decltype(api_.open)>("_icv_open"),
                sym<decltype(api_.open_attr)>("_icv_open_attr"),
                sym<decltype(api_.iconv)>("_icv_iconv"),
                sym<decltype(api_.close)>("_icv_close"),
                sym<decltype(api_.iconvctl)>("_icv_iconvctl"),
                sym<decltype(api_.iconvstr)>("_icv_iconvstr")};
    }
    ~loaded_module() {
        if (lib_ != nullptr) {
            dlclose(lib_);
        }
    }
    loaded_module(const loaded_module &) = delete;
    loaded_module &operator=(const loaded_module &) = delete;

    bool ok() const { return lib_ != nullptr && api_.iconvstr != nullptr; }
    const module_api &api() const { return api_; }

  private:
    template <class Fn> Fn sym(const char *name) { return reinterpret_cast<Fn>(dlsym(lib_, name)); }

    void *lib_;
    module_api api_{};
};

inline void *const OPEN_FAILED = ICV_MODULE_OPEN_FAILED;

// A one-shot conversion of `in` with `room` bytes of output.
struct oneshot_outcome {
    size_t result = 0;
    int error = 0;
    size_t in_left = 0;
    std::string output;
    bool operator==(const oneshot_outcome &) const = default;
};

inline oneshot_outcome oneshot(const module_api &api, const std::string &in, size_t room,
                               int str_flags) {
    std::vector<char> buf(room + 1);
    std::string copy = in;
    size_t in_len = copy.size();
    size_t out_len = room;
    errno = 0;
    oneshot_outcome o;
    o.result = api.iconvstr(copy.data(), &in_len, buf.data(), &out_len, str_flags);
    o.error = o.result == FAILED ? errno : 0;
    o.in_left = in_len;
    o.output.assign(buf.data(), room - out_len);
    return o;
}

} // namespace test

#endif
