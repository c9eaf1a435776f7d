// One _icv_iconvstr call on buffers of exactly the given sizes, so that the
// sanitizer build sees any access outside them, and what it reported.
#ifndef TESTS_INTERFACE_ICONVSTR_H
#define TESTS_INTERFACE_ICONVSTR_H

#include "engine/support.h"

#include <cstring>
#include <memory>

namespace test {

constexpr int ERRNO_SENTINEL = 12345;
constexpr char UNWRITTEN = static_cast<char>(0xEE);

struct str_outcome {
    size_t result = 0;
    int error = 0;       // errno afterwards, whatever the result
    size_t in_left = 0;  // *in_len afterwards
    size_t out_left = 0; // *out_len afterwards
    bytes output;        // the bytes before *out_len's mark
    bool input_intact = true;
    bool tail_unwritten = true; // nothing past the reported output was touched
};

inline str_outcome iconvstr(const bytes &in, size_t room, int flags) {
    const auto in_copy = std::make_unique<char[]>(in.size());
    memcpy(in_copy.get(), in.data(), in.size());
    const auto out = std::make_unique<char[]>(room);
    memset(out.get(), UNWRITTEN, room);
    str_outcome o;
    o.in_left = in.size();
    o.out_left = room;
    errno = ERRNO_SENTINEL;
    o.result = _icv_iconvstr(in_copy.get(), &o.in_left, out.get(), &o.out_left, flags);
    o.error = errno;
    o.input_intact = memcmp(in_copy.get(), in.data(), in.size()) == 0;
    const size_t written = room >= o.out_left ? room - o.out_left : 0;
    o.output.assign(out.get(), written);
    for (size_t i = written; i < room; ++i) {
        o.tail_unwritten = o.tail_unwritten && out[i] == UNWRITTEN;
    }
    return o;
}

} // namespace test

#endif
