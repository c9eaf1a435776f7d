// Shared pieces of the fuzz harnesses: a reader over the fuzz input, the
// checks every entry-point call must pass, and a reference model of one
// conversion call written from the behaviour the public header and the README
// describe (flags, policies, escapes), not from the engine's code.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include "icv/icv_module.h"
#include "kernels/bulk_kernel.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace fuzz {

// A failed check ends the run; libFuzzer then saves the input as a reproducer.
[[noreturn]] inline void fail(const char *what, const char *file, int line) {
    fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    abort();
}

#define FUZZ_CHECK(cond) ((cond) ? static_cast<void>(0) : ::fuzz::fail(#cond, __FILE__, __LINE__))

constexpr size_t FAILED = static_cast<size_t>(-1);
constexpr int RESTORE_FLAGS = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

// Takes values from the front of the fuzz input; past its end every value is 0.
class byte_reader {
  public:
    byte_reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ == size_; }
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(u8()) << (8 * i);
        }
        return v;
    }
    std::string bytes(size_t n) {
        n = std::min(n, size_ - pos_);
        std::string s(reinterpret_cast<const char *>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    std::string rest() { return bytes(size_ - pos_); }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A heap block of exactly `n` bytes (never a null pointer), so that the
// sanitizer sees any access beyond what the caller handed over.
class exact_buffer {
  public:
    explicit exact_buffer(size_t n) : size_(n), data_(new char[n]) {}
    exact_buffer(const std::string &s) : exact_buffer(s.size()) {
        memcpy(data_.get(), s.data(), s.size());
    }
    char *data() { return data_.get(); }
    size_t size() const { return size_; }

  private:
    size_t size_;
    std::unique_ptr<char[]> data_;
};

// What one conversion call did.
struct call_result {
    size_t result;
    int error; // errno when the call failed, else 0
    size_t consumed;
    std::string written;
};

// The plug-in's entry, resolved once; the harness keeps the plug-in loaded so
// that each handle's own load and release stays cheap.
inline translit_fn_t plugin_transliterate() {
    static const translit_fn_t fn = [] {
        void *lib = dlopen(ICV_FUZZ_TRANSLIT, RTLD_NOW);
        FUZZ_CHECK(lib != nullptr);
        return reinterpret_cast<translit_fn_t>(dlsym(lib, "transliterate"));
    }();
    return fn;
}

// Runs `test` (one fuzz input) once with conversions held to each block
// kernel this CPU runs, so that every kernel meets every input.
template <class Test> int with_each_kernel(Test test) {
    const int best = static_cast<int>(kernel_best_level());
    for (int level = 0; level <= best; ++level) {
        kernel_limit(static_cast<kernel_level>(level));
        test();
    }
    return 0;
}

// ----- BIG5 as the table gives it ---------------------------------------

// The BIG5 bytes of one UCS-4 value, or false when BIG5 has none.
inline bool big5_text(uint32_t ucs4, std::string *out) {
    if (ucs4 < 0x80) {
        *out += static_cast<char>(ucs4);
        return true;
    }
    const map_row *end = unicode_big5_tab + UNICODE_BIG5_TAB_ROWS;
    const map_row *row = std::lower_bound(unicode_big5_tab, end, ucs4,
                                          [](const map_row &r, uint32_t k) { return r.key < k; });
    if (row == end || row->key != ucs4) {
        return false;
    }
    *out += static_cast<char>(row->value >> 8);
    *out += static_cast<char>(row->value & 0xFF);
    return true;
}

// Whether `out` is whole BIG5 characters that the table can produce.
inline bool is_whole_big5(const std::string &out) {
    static const auto codes = [] {
        auto set = std::make_unique<std::bitset<65536>>();
        for (const map_row &row : unicode_big5_tab) {
            set->set(row.value);
        }
        return set;
    }();
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x80) {
            continue;
        }
        if (i + 1 == out.size()) {
            return false;
        }
        const auto t = static_cast<unsigned char>(out[++i]);
        if (!codes->test(b << 8 | t)) {
            return false;
        }
    }
    return true;
}

// ----- reference model of one conversion call ---------------------------

inline uint32_t unit_at(const std::string &s, size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[i])) << 8 |
           static_cast<unsigned char>(s[i + 1]);
}

inline bool ucs2_illegal(uint32_t u) {
    return u >= 0xFFFE || (u >= 0xD800 && u <= 0xDFFF);
}

// A legal UCS-2 code unit that BIG5 cannot represent.
inline bool is_non_identical(uint32_t u) {
    std::string ignored;
    return u >= 0x80 && u != 0xFEFF && !ucs2_illegal(u) && !big5_text(u, &ignored);
}

// Non-identical characters among whole UCS-2BE code units: a successful
// call's result, whatever the flags.
inline size_t count_non_identical(const std::string &in) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        n += is_non_identical(unit_at(in, i)) ? 1 : 0;
    }
    return n;
}

inline std::string hex_escapes(const char *prefix, const std::string &raw) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : raw) {
        s += prefix;
        s += digits[b / 16];
        s += digits[b % 16];
    }
    return s;
}

// What replaces illegal input; false when no policy is chosen.
inline bool illegal_text(int flags, const std::string &raw, std::string *out) {
    if (flags & CONV_ILLEGAL_DISCARD) {
        return true;
    }
    if (flags & CONV_ILLEGAL_SUBST) {
        *out = "?";
        return true;
    }
    if (flags & CONV_ILLEGAL_REPLACE_HEX) {
        *out = hex_escapes("IL--", raw);
        return true;
    }
    return false;
}

inline std::string non_identical_text(uint32_t u, const std::string &raw, int flags,
                                      translit_fn_t translit) {
    if (flags & CONV_NON_ID_DISCARD) {
        return "";
    }
    if (flags & CONV_NON_ID_REPLACE_HEX) {
        return hex_escapes("NI--", raw);
    }
    if ((flags & CONV_NON_ID_TRANSLIT) && translit != nullptr) {
        uint32_t values[8];
        int32_t len = -1;
        if (translit(values, &len, &u, 4) != 0 && len >= 0 && len <= 32 && len % 4 == 0) {
            std::string s;
            bool whole = true;
            for (int32_t i = 0; i < len / 4 && whole; ++i) {
                whole = big5_text(values[i], &s);
            }
            if (whole) {
                return s;
            }
        }
    }
    return "?";
}

inline bool is_hex_digit(uint32_t u) {
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

inline int hex_value(uint32_t u) {
    return u <= '9' ? static_cast<int>(u - '0') : static_cast<int>((u | 0x20) - 'a' + 10);
}

enum class escape { none, complete, cut };

// Escape recognition at byte `p` of a fresh call: a complete escape gives its
// byte; `cut` means the input ends inside a candidate at a unit boundary,
// whose text is then in *held.
inline escape escape_at(const std::string &in, size_t p, int flags, unsigned char *byte,
                        std::string *held) {
    const char *prefix = nullptr;
    uint32_t cand[6];
    int n = 0;
    for (size_t q = p; n < 6; q += 2, ++n) {
        if (q == in.size()) {
            held->clear();
            for (int i = 0; i < n; ++i) {
                *held += static_cast<char>(cand[i]);
            }
            return escape::cut;
        }
        if (in.size() - q < 2) {
            return escape::none;
        }
        const uint32_t u = unit_at(in, q);
        if (n == 0) {
            if ((flags & CONV_ILLEGAL_RESTORE_HEX) && u == 'I') {
                prefix = "IL--";
            } else if ((flags & CONV_NON_ID_RESTORE_HEX) && u == 'N') {
                prefix = "NI--";
            } else {
                return escape::none;
            }
        }
        if (n < 4 ? u != static_cast<uint32_t>(prefix[n]) : !is_hex_digit(u)) {
            return escape::none;
        }
        cand[n] = u;
    }
    *byte = static_cast<unsigned char>(hex_value(cand[4]) * 16 + hex_value(cand[5]));
    return escape::complete;
}

struct model_result {
    std::string out;
    size_t consumed = 0;
    int error = 0;       // errno of a failed call, 0 on success
    size_t count = 0;    // result of a successful call
    std::string pending; // escape candidate text that the flush writes
};

// One conversion call on a fresh handle with `room` bytes of output.
// `oneshot` is the handle of a one-shot string conversion.
inline model_result model_convert(const std::string &in, int flags, bool oneshot, size_t room,
                                  translit_fn_t translit) {
    model_result r;
    size_t p = 0;
    while (p < in.size() && room != 0) {
        if (flags & RESTORE_FLAGS) {
            unsigned char byte = 0;
            const escape e = escape_at(in, p, flags, &byte, &r.pending);
            if (e == escape::complete) {
                r.out += static_cast<char>(byte);
                --room;
                p += 12;
                continue;
            }
            if (e == escape::cut) {
                p = in.size();
                break;
            }
        }
        std::string staged;
        size_t len = 2;
        bool write = true;
        if (in.size() - p < 2) {
            if (!oneshot || !illegal_text(flags, "", &staged)) {
                r.error = EINVAL;
                break;
            }
            len = in.size() - p;
        } else {
            const uint32_t u = unit_at(in, p);
            if (u == 0xFEFF) {
                write = false;
            } else if (ucs2_illegal(u)) {
                if (!illegal_text(flags, in.substr(p, 2), &staged)) {
                    r.error = EILSEQ;
                    break;
                }
            } else if (u == 0 && oneshot) {
                if (!(flags & CONV_SKIP_NUL)) {
                    break; // the string ends here
                }
            } else if (!big5_text(u, &staged)) {
                ++r.count;
                staged = non_identical_text(u, in.substr(p, 2), flags, translit);
            }
        }
        if (write) {
            if (staged.size() > room) {
                r.error = E2BIG;
                break;
            }
            r.out += staged;
            room -= staged.size();
        }
        p += len;
    }
    r.consumed = p;
    if (r.error == 0 && p < in.size() && room == 0) {
        r.error = E2BIG;
    }
    return r;
}

// ----- checks of one call -----------------------------------------------

// Positions and counts around one _icv_iconv call.
struct call_frame {
    char *in_start;
    size_t in_left;
    char *out_start;
    size_t out_left;
};

// Whatever the call did: positions only move forward and agree with the
// counts, a success takes all the input, and a failure is -1 with errno
// E2BIG, EILSEQ or EINVAL. Not for one-shot handles, which stop at a NUL.
inline void check_call(const call_frame &before, char *in_now, size_t in_left_now, char *out_now,
                       size_t out_left_now, size_t result, int err, bool is_reset) {
    FUZZ_CHECK(out_now >= before.out_start);
    const auto written = static_cast<size_t>(out_now - before.out_start);
    FUZZ_CHECK(written <= before.out_left);
    FUZZ_CHECK(out_left_now == before.out_left - written);
    if (!is_reset) {
        FUZZ_CHECK(in_now >= before.in_start);
        const auto consumed = static_cast<size_t>(in_now - before.in_start);
        FUZZ_CHECK(consumed <= before.in_left);
        FUZZ_CHECK(in_left_now == before.in_left - consumed);
    }
    if (result == FAILED) {
        if (is_reset) {
            FUZZ_CHECK(err == E2BIG);
        } else {
            FUZZ_CHECK(err == E2BIG || err == EINVAL || err == EILSEQ);
        }
    } else if (!is_reset) {
        FUZZ_CHECK(err == 0);
        FUZZ_CHECK(in_left_now == 0); // only a one-shot conversion stops early
    }
}

// One conversion call on an exact-size copy of `window` with `room` bytes of
// output, checked as every call must be; `convert` makes the call from the
// four position arguments.
template <class Convert>
call_result checked_call(Convert convert, const std::string &window, size_t room) {
    exact_buffer in(window);
    exact_buffer out(room);
    char *inp = in.data();
    size_t inleft = in.size();
    char *outp = out.data();
    size_t outleft = room;
    const call_frame before{inp, inleft, outp, outleft};
    errno = 0;
    const size_t result = convert(&inp, &inleft, &outp, &outleft);
    const int err = result == FAILED ? errno : 0;
    check_call(before, inp, inleft, outp, outleft, result, err, false);
    return {result, err, static_cast<size_t>(inp - in.data()),
            std::string(out.data(), room - outleft)};
}

} // namespace fuzz

#endif
