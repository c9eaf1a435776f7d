// Shared helpers of the UTF-8 pairs' suites: states built around the
// descriptors, either those the compiled loops serve or copies of them,
// which the engine converts through the descriptor pointers.
#ifndef TESTS_UTF8_SUPPORT_H
#define TESTS_UTF8_SUPPORT_H

#include "UTF-8.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

// The compiled loops each suite offers the engine (the pairs' own, or
// counting stand-ins for them): one definition in each suite.
extern const generic_pair_list utf8_test_pairs;

namespace test {

// The engine's conversion call with the suite's loops.
inline size_t utf8_iconv(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft) {
    return generic_iconv_with(utf8_test_pairs, st, inbuf, inbytesleft, outbuf, outbytesleft);
}

// The UTF-8 pairs' own loops.
inline constexpr const generic_pair_loop *utf8_loops[] = {&utf8_big5::loop, &big5_utf8::loop};

enum class direction { utf8_to_big5, big5_to_utf8 };

inline const char *direction_name(direction d) {
    return d == direction::utf8_to_big5 ? "UTF-8 -> BIG5" : "BIG5 -> UTF-8";
}

inline const encoding_desc *source_of(direction d) {
    return d == direction::utf8_to_big5 ? &utf8_desc : &big5_decode_desc;
}
inline const encoding_desc *target_of(direction d) {
    return d == direction::utf8_to_big5 ? &big5_desc : &utf8_desc;
}

// Copies of the descriptors: a state that names them matches no compiled loop.
inline const encoding_desc utf8_copy = utf8_desc;
inline const encoding_desc big5_copy = big5_desc;
inline const encoding_desc big5_decode_copy = big5_decode_desc;

// A state of one direction, on its compiled loop or on the descriptor path.
struct state {
    conv_state st{};
    state(direction d, bool descriptor_path, int flags, bool one_shot = false) {
        if (descriptor_path) {
            st.from_enc = d == direction::utf8_to_big5 ? &utf8_copy : &big5_decode_copy;
            st.to_enc = d == direction::utf8_to_big5 ? &big5_copy : &utf8_copy;
        } else {
            st.from_enc = source_of(d);
            st.to_enc = target_of(d);
        }
        EXPECT_EQ(_generic_iconv_open(&st), 1);
        st.flags = flags;
        st.via_iconvstr = one_shot ? 1 : 0;
    }
    ~state() { _generic_iconv_close(&st); }
    state(const state &) = delete;
    state &operator=(const state &) = delete;

    outcome call(const bytes &in, size_t room = 4096) {
        return call_once(utf8_iconv, &st, &in, room);
    }
    outcome flush(size_t room = 4096) { return call_once(utf8_iconv, &st, nullptr, room); }
    void *cd() { return &st; }
};

// Bytes from text like "E4 B8 AD".
inline bytes from_hex(const std::string &text) {
    bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 3) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The UTF-8 of a scalar value.
inline bytes utf8(uint32_t value) {
    unsigned char mb[4];
    const size_t len = utf8_encode(value, mb);
    return bytes(reinterpret_cast<const char *>(mb), len);
}

} // namespace test

#endif
