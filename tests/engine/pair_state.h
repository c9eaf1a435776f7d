// A conversion state for the loop tests: two descriptors, opened on the
// kit's engine as a module's open prepares a state, closed with the object,
// and calls through a conversion function the test gives (the engine over
// the loops it offers).
#ifndef TESTS_ENGINE_PAIR_STATE_H
#define TESTS_ENGINE_PAIR_STATE_H

#include "icv/engine.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace test {

using state_convert_fn = size_t (*)(conv_state *, char **, size_t *, char **, size_t *);

struct pair_state {
    conv_state st{};
    state_convert_fn convert;

    pair_state(const encoding_desc *from, const encoding_desc *to, int flags, bool one_shot,
               state_convert_fn fn)
        : convert(fn) {
        st.from_enc = from;
        st.to_enc = to;
        EXPECT_EQ(generic_state_open(&st), 1);
        st.flags = flags;
        st.via_iconvstr = one_shot ? 1 : 0;
    }
    ~pair_state() { generic_state_close(&st); }
    pair_state(const pair_state &) = delete;
    pair_state &operator=(const pair_state &) = delete;

    outcome call(const bytes *in, size_t room) { return call_once(convert, &st, in, room); }
    outcome flush(size_t room) { return call_once(convert, &st, nullptr, room); }
};

// What a call on a compiled loop may do to the bytes past its output,
// against the same call on the descriptor path.
enum class past_output {
    any,          // scratch within the room
    as_reference, // only where the descriptor path wrote there too
    untouched,    // nothing
};

// A call on a compiled loop gives what the same call on the descriptor path
// gives, and writes nothing past its room.
inline void expect_same_outcome(const outcome &fast, const outcome &reference,
                                const std::string &where, past_output tail) {
    ASSERT_EQ(fast.result, reference.result) << where;
    ASSERT_EQ(fast.error, reference.error) << where;
    ASSERT_EQ(fast.consumed, reference.consumed) << where;
    ASSERT_EQ(fast.output, reference.output) << where;
    ASSERT_FALSE(fast.wrote_past_room) << where;
    if (tail == past_output::as_reference) {
        ASSERT_TRUE(!fast.wrote_past_output || reference.wrote_past_output) << where;
    } else if (tail == past_output::untouched) {
        ASSERT_FALSE(fast.wrote_past_output) << where;
    }
}

} // namespace test

#endif
