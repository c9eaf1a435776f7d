// A counting stand-in for a pair, so that a test can tell whether the
// module's entry points and the engine used the pair's compiled loop.
//
// A module's entry points come from its declaration, ICV_PAIR_MODULE(pair),
// which the static engine holds as an archive member: the linker pulls it in
// only when nothing else defines the entry points. One source of a test
// executable declares them instead on the counted pair,
//
//     ICV_PAIR_MODULE(test::counted<ucs2be_big5>)
//
// whose loop serves the same descriptors, counts each call in
// test::counted<ucs2be_big5>::calls and forwards it to the pair's own loop.
// A pair declared on the kit is covered the same way by a test that links
// its sources.
#ifndef TESTS_ENGINE_COUNTED_PAIR_LOOPS_H
#define TESTS_ENGINE_COUNTED_PAIR_LOOPS_H

#include "icv/kit.h"

#include <atomic>
#include <cstddef>

namespace test {

template <class Pair> struct counted {
    // Calls of the pair's loop so far, from any thread.
    inline static std::atomic<size_t> calls{0};

    static size_t convert(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                          size_t *outbytesleft) {
        calls.fetch_add(1);
        return Pair::loop.convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
    }

    static constexpr generic_pair_loop loop = {Pair::loop.from, Pair::loop.to, &convert};
};

} // namespace test

#endif
