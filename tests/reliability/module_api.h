// The module's entry points as a table, so that one test drives either the
// static engine (whose plug-in path has no file: "plug-in absent") or a copy
// of the module loaded with dlopen whose plug-in is the one built in the tree.
#ifndef TESTS_RELIABILITY_MODULE_API_H
#define TESTS_RELIABILITY_MODULE_API_H

#include "icv/icv_module.h"

#include <cerrno>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace test {

struct module_api {
    const char *name;
    void *(*open)();
    void *(*open_attr)(int, void *);
    size_t (*iconv)(void *, char **, size_t *, char **, size_t *);
    void (*close)(void *);
    int (*iconvctl)(void *, int, void *);
    size_t (*iconvstr)(char *, size_t *, char *, size_t *, int);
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

inline void *const OPEN_FAILED = reinterpret_cast<void *>(-1);
constexpr size_t CALL_FAILED = static_cast<size_t>(-1);

// One conversion call on `in` with `room` bytes of output.
struct call_outcome {
    size_t result = 0;
    int error = 0; // errno when the result is -1
    size_t consumed = 0;
    std::string output;
};

inline call_outcome convert_call(const module_api &api, void *cd, const std::string &in,
                                 size_t room) {
    std::vector<char> buf(room + 1);
    char *inp = const_cast<char *>(in.data());
    size_t inleft = in.size();
    char *outp = buf.data();
    size_t outleft = room;
    errno = 0;
    call_outcome o;
    o.result = api.iconv(cd, &inp, &inleft, &outp, &outleft);
    o.error = o.result == CALL_FAILED ? errno : 0;
    o.consumed = in.size() - inleft;
    o.output.assign(buf.data(), room - outleft);
    return o;
}

// A flushing reset with `room` bytes of output.
inline call_outcome flush_call(const module_api &api, void *cd, size_t room) {
    std::vector<char> buf(room + 1);
    char *outp = buf.data();
    size_t outleft = room;
    errno = 0;
    call_outcome o;
    o.result = api.iconv(cd, nullptr, nullptr, &outp, &outleft);
    o.error = o.result == CALL_FAILED ? errno : 0;
    o.output.assign(buf.data(), room - outleft);
    return o;
}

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
    o.error = o.result == CALL_FAILED ? errno : 0;
    o.in_left = in_len;
    o.output.assign(buf.data(), room - out_len);
    return o;
}

} // namespace test

#endif
