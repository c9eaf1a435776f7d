// Shared pieces of the fuzz harnesses: a reader over the fuzz input, the
// checks every entry-point call must pass, and a reference model of one
// conversion call written from the behaviour the public header and the README
// describe (flags, policies, escapes), not from the engine's code.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include "BIG5_exports.h"
#include "icv/engine.h"
#include "kernels/bulk_kernel.h"

#include <algorithm>
#include <array>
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

// ----- the two directions ------------------------------------------------

// UCS-2BE to BIG5 (UCS-2BE%BIG5) and BIG5 to UCS-2BE (BIG5%UCS-2BE).
enum class direction { forward, reverse };

// A handle of a direction's pair with `flags` set as a control request sets
// them. With `descriptors`, the handle reads and writes through copies of the
// descriptors, which the engine serves through the descriptor pointers
// instead of the pair's compiled loop.
inline void *open_pair(direction dir, bool descriptors, int flags) {
    static const encoding_desc ucs2be_copy = ucs2be_desc;
    static const encoding_desc big5_copy = big5_desc;
    static const encoding_desc big5_decode_copy = big5_decode_desc;
    const bool fwd = dir == direction::forward;
    const encoding_desc *from = fwd ? (descriptors ? &ucs2be_copy : &ucs2be_desc)
                                    : (descriptors ? &big5_decode_copy : &big5_decode_desc);
    const encoding_desc *to =
        fwd ? (descriptors ? &big5_copy : &big5_desc) : (descriptors ? &ucs2be_copy : &ucs2be_desc);
    void *cd = generic_open_pair(from, to);
    FUZZ_CHECK(cd != ICV_MODULE_OPEN_FAILED);
    FUZZ_CHECK(_icv_iconvctl(cd, REQ_SET_FLAGS, &flags) == 0);
    return cd;
}

// ----- reference model of conversion calls ------------------------------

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

// The Unicode value of a BIG5 pair, as the decode table gives it; 0 for none.
inline uint32_t big5_decoded(unsigned b0, unsigned b1) {
    static const auto values = [] {
        auto v = std::make_unique<std::array<uint16_t, 65536>>();
        v->fill(0);
        for (const map_row &row : big5_decode_tab) {
            (*v)[row.key] = static_cast<uint16_t>(row.value);
        }
        return v;
    }();
    return (*values)[b0 << 8 | b1];
}

// One source character as the model reads it.
struct source_char {
    enum kind_t { text, bom, illegal, incomplete } kind;
    size_t len;     // its bytes; 0 when incomplete
    uint32_t value; // the Unicode value of text
};

// UCS-2BE: code units, the byte-order mark read as nothing. BIG5: an ASCII
// byte; a lead byte (A1-FE) with its trail, illegal when the pair is no
// character, and then alone when the trail is ASCII; any other byte illegal.
inline source_char read_source(direction dir, const std::string &in, size_t p) {
    if (dir == direction::forward) {
        if (in.size() - p < 2) {
            return {source_char::incomplete, 0, 0};
        }
        const uint32_t u = unit_at(in, p);
        if (u == 0xFEFF) {
            return {source_char::bom, 2, 0};
        }
        return {ucs2_illegal(u) ? source_char::illegal : source_char::text, 2, u};
    }
    const auto b0 = static_cast<unsigned char>(in[p]);
    if (b0 < 0x80) {
        return {source_char::text, 1, b0};
    }
    if (b0 < 0xA1 || b0 == 0xFF) {
        return {source_char::illegal, 1, 0};
    }
    if (in.size() - p < 2) {
        return {source_char::incomplete, 0, 0};
    }
    const auto b1 = static_cast<unsigned char>(in[p + 1]);
    const uint32_t value = big5_decoded(b0, b1);
    if (value == 0) {
        return {source_char::illegal, b1 < 0x80 ? size_t{1} : size_t{2}, 0};
    }
    return {source_char::text, 2, value};
}

// The target's bytes of ASCII text: escapes, "?", held characters.
inline std::string target_ascii(direction dir, const std::string &ascii) {
    if (dir == direction::forward) {
        return ascii;
    }
    std::string s;
    for (char c : ascii) {
        s += '\0';
        s += c;
    }
    return s;
}

// The target's bytes of a Unicode value; false when the target lacks it.
inline bool target_text(direction dir, uint32_t u, std::string *out) {
    if (dir == direction::forward) {
        return big5_text(u, out);
    }
    if (u > 0xFFFF || ucs2_illegal(u)) {
        return false;
    }
    *out += static_cast<char>(u >> 8);
    *out += static_cast<char>(u & 0xFF);
    return true;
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

// What replaces illegal input, as ASCII; false when no policy is chosen.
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

inline std::string non_identical_text(direction dir, uint32_t u, const std::string &raw, int flags,
                                      translit_fn_t translit) {
    if (flags & CONV_NON_ID_DISCARD) {
        return "";
    }
    if (flags & CONV_NON_ID_REPLACE_HEX) {
        return target_ascii(dir, hex_escapes("NI--", raw));
    }
    if ((flags & CONV_NON_ID_TRANSLIT) && translit != nullptr) {
        uint32_t values[8];
        int32_t len = -1;
        if (translit(values, &len, &u, 4) != 0 && len >= 0 && len <= 32 && len % 4 == 0) {
            std::string s;
            bool whole = true;
            for (int32_t i = 0; i < len / 4 && whole; ++i) {
                whole = target_text(dir, values[i], &s);
            }
            if (whole) {
                return s;
            }
        }
    }
    return target_ascii(dir, "?");
}

// The most that one input character can make a call write at once under
// `flags`: a call with this much room always makes progress.
inline size_t largest_character(direction dir, int flags) {
    const size_t unit = dir == direction::forward ? 1 : 2; // target bytes of ASCII
    size_t most = 2;                                       // a BIG5 pair, a code unit
    if (flags & (CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX)) {
        most = std::max(most, 2 * 6 * unit); // the escapes of two bytes
    }
    if (flags & CONV_NON_ID_TRANSLIT) {
        most = std::max<size_t>(most, 8 * 2); // eight values
    }
    return most;
}

inline bool is_hex_digit(uint32_t u) {
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

inline int hex_value(uint32_t u) {
    return u <= '9' ? static_cast<int>(u - '0') : static_cast<int>((u | 0x20) - 'a' + 10);
}

// Whether `u` may stand at position `n` of an escape that begins with
// `first` (at position 0, `first` is `u` itself).
inline bool fits_escape(int flags, uint32_t first, size_t n, uint32_t u) {
    const char *prefix = nullptr;
    if ((flags & CONV_ILLEGAL_RESTORE_HEX) && first == 'I') {
        prefix = "IL--";
    } else if ((flags & CONV_NON_ID_RESTORE_HEX) && first == 'N') {
        prefix = "NI--";
    } else {
        return false;
    }
    return n < 4 ? u == static_cast<unsigned char>(prefix[n]) : is_hex_digit(u);
}

enum class escape { none, complete, cut };

// Escape recognition at byte `p`: the candidate is the characters `held`
// from earlier calls followed by those read from `p` on. A complete escape
// gives its byte and the input bytes it used; `cut` means that the input
// ends inside a candidate at a character boundary, whose characters are
// then in *cand.
inline escape escape_at(direction dir, const std::string &in, size_t p, int flags,
                        const std::string &held, unsigned char *byte, size_t *used,
                        std::string *cand) {
    std::string c = held;
    for (size_t n = 0; n < c.size(); ++n) {
        if (!fits_escape(flags, static_cast<unsigned char>(c[0]), n,
                         static_cast<unsigned char>(c[n]))) {
            return escape::none;
        }
    }
    size_t q = p;
    while (c.size() < 6) {
        if (q == in.size()) {
            *cand = c;
            return escape::cut;
        }
        const source_char sc = read_source(dir, in, q);
        const uint32_t first = c.empty() ? sc.value : static_cast<unsigned char>(c[0]);
        if (sc.kind != source_char::text || !fits_escape(flags, first, c.size(), sc.value)) {
            return escape::none;
        }
        c += static_cast<char>(sc.value);
        q += sc.len;
    }
    *byte = static_cast<unsigned char>(hex_value(static_cast<unsigned char>(c[4])) * 16 +
                                       hex_value(static_cast<unsigned char>(c[5])));
    *used = q - p;
    return escape::complete;
}

struct model_result {
    std::string out;
    size_t consumed = 0;
    int error = 0;       // errno of a failed call, 0 on success
    size_t count = 0;    // result of a successful call
    std::string pending; // escape candidate text held after the call
};

// A handle as the model sees it: its direction, its flags and the
// characters of an escape candidate held from earlier calls. Held
// characters are written one whole character at a time, as far as they
// fit, and every character written, held or not, is followed by the room
// test: input left and no room ends the call with E2BIG.
struct model_handle {
    direction dir = direction::forward;
    int flags = 0;
    bool oneshot = false;
    translit_fn_t translit = nullptr;
    std::string held;

    size_t held_unit() const { return dir == direction::forward ? 1 : 2; }

    // Writes the first held character; false when it does not fit.
    bool write_held_char(std::string *out, size_t *room) {
        if (*room < held_unit()) {
            return false;
        }
        *out += target_ascii(dir, held.substr(0, 1));
        *room -= held_unit();
        held.erase(0, 1);
        return true;
    }

    model_result convert(const std::string &in, size_t room) {
        model_result r;
        size_t p = 0;
        const bool restoring = (flags & RESTORE_FLAGS) != 0;
        bool stop = in.empty() || room == 0;
        // Held characters go out first when restoring is off.
        while (!stop && !restoring && !held.empty()) {
            if (!write_held_char(&r.out, &room)) {
                r.error = E2BIG;
                stop = true;
            }
        }
        while (!stop && p < in.size() && room != 0) {
            if (restoring) {
                unsigned char byte = 0;
                size_t used = 0;
                std::string cand;
                const escape e = escape_at(dir, in, p, flags, held, &byte, &used, &cand);
                if (e == escape::complete) {
                    r.out += static_cast<char>(byte);
                    --room;
                    p += used;
                    held.clear();
                    continue;
                }
                if (e == escape::cut) {
                    held = cand;
                    p = in.size();
                    break;
                }
                if (!held.empty()) {
                    // The first held character is text; recognition goes on
                    // from the next.
                    if (!write_held_char(&r.out, &room)) {
                        r.error = E2BIG;
                        break;
                    }
                    continue;
                }
            }
            if (!convert_char(in, &p, &room, &r)) {
                break;
            }
        }
        r.consumed = p;
        if (r.error == 0 && p < in.size() && room == 0) {
            r.error = E2BIG;
        }
        r.pending = held;
        return r;
    }

    // One ordinary character at *p; false when the call ends at it.
    bool convert_char(const std::string &in, size_t *p, size_t *room, model_result *r) {
        const source_char c = read_source(dir, in, *p);
        std::string staged;
        size_t len = c.len;
        switch (c.kind) {
        case source_char::incomplete:
            if (!oneshot || !illegal_text(flags, "", &staged)) {
                r->error = EINVAL;
                return false;
            }
            staged = target_ascii(dir, staged);
            len = in.size() - *p;
            break;
        case source_char::bom:
            break;
        case source_char::illegal:
            if (!illegal_text(flags, in.substr(*p, c.len), &staged)) {
                r->error = EILSEQ;
                return false;
            }
            staged = target_ascii(dir, staged);
            break;
        case source_char::text:
            if (c.value == 0 && oneshot) {
                if (!(flags & CONV_SKIP_NUL)) {
                    return false; // the string ends here
                }
            } else if (!target_text(dir, c.value, &staged)) {
                ++r->count;
                staged = non_identical_text(dir, c.value, in.substr(*p, c.len), flags, translit);
            }
            break;
        }
        if (staged.size() > *room) {
            r->error = E2BIG;
            return false;
        }
        r->out += staged;
        *room -= staged.size();
        *p += len;
        return true;
    }

    // A flushing reset: the held characters, as far as they fit; false
    // (E2BIG) when some are left.
    bool flush(size_t room, std::string *out) {
        while (!held.empty()) {
            if (!write_held_char(out, &room)) {
                return false;
            }
        }
        return true;
    }
};

// One conversion call on a fresh handle with `room` bytes of output.
// `oneshot` is the handle of a one-shot string conversion.
inline model_result model_convert(const std::string &in, int flags, bool oneshot, size_t room,
                                  translit_fn_t translit, direction dir = direction::forward) {
    model_handle h;
    h.dir = dir;
    h.flags = flags;
    h.oneshot = oneshot;
    h.translit = translit;
    return h.convert(in, room);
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
