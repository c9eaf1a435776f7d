// Shared helpers of the engine and module tests: UCS-2BE text, handles and
// whole conversions with their outcome.
#ifndef TESTS_ENGINE_SUPPORT_H
#define TESTS_ENGINE_SUPPORT_H

#include "BIG5_exports.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace test {

using bytes = std::string;

// UCS-2BE bytes of the given code units.
inline bytes ucs2(std::initializer_list<uint32_t> units) {
    bytes out;
    for (uint32_t u : units) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

// UCS-2BE bytes of ASCII text.
inline bytes ucs2(const std::string &ascii) {
    bytes out;
    for (unsigned char c : ascii) {
        out += '\0';
        out += static_cast<char>(c);
    }
    return out;
}

inline bytes hex_bytes(std::initializer_list<int> values) {
    bytes out;
    for (int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

// What one conversion call did.
struct outcome {
    size_t result = 0;
    int error = 0;       // errno when the result is -1, else 0
    size_t consumed = 0; // input bytes
    bytes output;
    bool wrote_past_room = false;   // a byte past the room given was changed
    bool wrote_past_output = false; // a byte past what was reported written was changed
};

constexpr size_t FAILED = static_cast<size_t>(-1);

// Filler of the output buffer, to tell which bytes a call wrote.
constexpr char UNTOUCHED = '\xA5';

// Whether n bytes at p all still hold the filler (memcmp is fast on long runs).
inline bool untouched(const char *p, size_t n) {
    static const std::string filler(256, UNTOUCHED);
    for (size_t done = 0; done < n; done += filler.size()) {
        if (memcmp(p + done, filler.data(), std::min(filler.size(), n - done)) != 0) {
            return false;
        }
    }
    return true;
}

// One conversion call through `convert` (_icv_iconv, _generic_iconv or an
// entry point loaded with dlopen) on `in`, or a flushing reset when `in` is
// null, with `room` bytes of output. Guard bytes after the room tell whether
// the call wrote anything it should not have.
template <class Handle>
outcome call_once(size_t (*convert)(Handle *, char **, size_t *, char **, size_t *), Handle *cd,
                  const bytes *in, size_t room) {
    constexpr size_t GUARD = 80;
    std::vector<char> buf(room + GUARD, UNTOUCHED);
    char *inp = in ? const_cast<char *>(in->data()) : nullptr;
    size_t inleft = in ? in->size() : 0;
    char *outp = buf.data();
    size_t outleft = room;
    errno = 0;
    outcome o;
    o.result = in ? convert(cd, &inp, &inleft, &outp, &outleft)
                  : convert(cd, nullptr, nullptr, &outp, &outleft);
    o.error = o.result == FAILED ? errno : 0;
    o.consumed = in ? in->size() - inleft : 0;
    o.output.assign(buf.data(), room - outleft);
    o.wrote_past_room = !untouched(buf.data() + room, GUARD);
    o.wrote_past_output =
        o.wrote_past_room || !untouched(buf.data() + o.output.size(), room - o.output.size());
    return o;
}

// One _icv_iconv call on `in` with `room` bytes of output.
inline outcome iconv_once(void *cd, const bytes &in, size_t room = 4096) {
    return call_once(_icv_iconv, cd, &in, room);
}

// A flushing reset with `room` bytes of output.
inline outcome flush(void *cd, size_t room = 4096) {
    return call_once(_icv_iconv, cd, nullptr, room);
}

// A handle that closes itself.
class handle {
  public:
    explicit handle(int flags = 0) : cd_(_icv_open_attr(flags, nullptr)) {}
    ~handle() {
        if (ok()) {
            _icv_close(cd_);
        }
    }
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;
    bool ok() const { return cd_ != ICV_MODULE_OPEN_FAILED; }
    void *cd() const { return cd_; }
    conv_state *st() const { return static_cast<conv_state *>(cd_); }

  private:
    void *cd_;
};

// Converts `in` in one call on a fresh handle and flushes.
inline bytes convert(const bytes &in, int flags = 0) {
    handle h(flags);
    outcome o = iconv_once(h.cd(), in, in.size() * 16 + 64);
    return o.output + flush(h.cd()).output;
}

// What a stream of calls did in all.
struct stream_outcome {
    bytes output;
    size_t count = 0; // sum of the successful calls' results
    size_t consumed = 0;
    int error = 0; // the error that stopped the stream, 0 when it ran to the end
    bool boundaries_ok = true;
};

// Feeds `in` to the handle in random pieces with random output room (from 0
// up), retrying after E2BIG and carrying unconsumed input over, then flushes.
// `unit` is the input character size whose boundaries every call must end on;
// with `whole_units` the pieces end on them too, so that no call fails with
// EINVAL and every call's count is seen.
inline stream_outcome convert_in_pieces(void *cd, const bytes &in, std::mt19937 &rng,
                                        size_t max_piece, size_t max_room, size_t unit = 2,
                                        bool whole_units = false) {
    stream_outcome s;
    std::uniform_int_distribution<size_t> piece(1, max_piece);
    // A max_room of 0 means room enough for any piece.
    std::uniform_int_distribution<size_t> room(max_room ? 0 : size_t{1} << 16,
                                               max_room ? max_room : size_t{1} << 16);
    size_t window_end = 0;
    size_t extra = 0; // grows while a character needs more room than max_room
    while (s.consumed < in.size()) {
        size_t step = piece(rng);
        if (whole_units) {
            step = (step + unit - 1) / unit * unit;
        }
        window_end = std::min(in.size(), std::max(window_end, s.consumed) + step);
        const outcome o =
            iconv_once(cd, in.substr(s.consumed, window_end - s.consumed), room(rng) + extra);
        s.consumed += o.consumed;
        s.output += o.output;
        if (s.consumed % unit != 0) {
            s.boundaries_ok = false;
        }
        if (o.result != FAILED) {
            s.count += o.result;
        } else if (o.error == EINVAL && window_end < in.size()) {
            continue; // a character cut by the piece: the window grows
        } else if (o.error != E2BIG) {
            s.error = o.error;
            return s;
        } else if (o.consumed == 0 && o.output.empty()) {
            extra = extra * 2 + 1;
        }
    }
    for (;;) {
        const outcome f = flush(cd, room(rng) + extra);
        s.output += f.output;
        if (f.result != FAILED) {
            break;
        }
        extra = extra * 2 + 1;
    }
    return s;
}

} // namespace test

#endif
