// Counting stand-ins for the compiled pair loops of a list, so that a test
// can tell which loop the engine used for a conversion call.
//
// The engine reads the loops a shared object carries from generic_pair_loops.
// The static engine's own definition (modules/ucs2be_big5_pairs.cpp) is an
// archive member, which the linker pulls in only when nothing else defines
// the symbol. One source of a test executable defines it instead as
//
//     const generic_pair_list generic_pair_loops =
//         test::counted_pair_list<ucs2be_big5_pair_list>;
//
// which puts every loop of the list behind a wrapper for the same pair that
// counts each call and forwards it; test::pair_loop_calls<list>[i] counts
// the calls of loop i.
//
// A pair loop added to a list is covered by the tests over that list without
// more code. Another shared object's list (a new module, the gconv module) is
// covered the same way by a test that links that object's sources and
// defines generic_pair_loops from its list. A kernel reached through a table
// is covered alike: the table defined in a source of its own, replaced in a
// test by one of counting wrappers.
#ifndef TESTS_ENGINE_COUNTED_PAIR_LOOPS_H
#define TESTS_ENGINE_COUNTED_PAIR_LOOPS_H

#include "generic_iconv.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <utility>

namespace test {

// Calls of each loop of the list so far, from any thread.
template <const auto &List> inline std::atomic<size_t> pair_loop_calls[std::size(List)];

template <const auto &List, size_t I>
size_t counted_convert(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                       size_t *outbytesleft) {
    pair_loop_calls<List>[I].fetch_add(1);
    return List[I]->convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

template <const auto &List, size_t... I> struct counted_loops {
    // The pairs are read when the test starts, once every loop is defined.
    // The bound is written out: clang takes the address of an element past
    // the first in a constant expression only when the array's bound is known.
    inline static const generic_pair_loop loops[sizeof...(I)] = {
        {List[I]->from, List[I]->to, &counted_convert<List, I>}...};
    inline static constexpr const generic_pair_loop *pointers[] = {&loops[I]...};
};

template <const auto &List, size_t... I>
constexpr generic_pair_list counted_list(std::index_sequence<I...>) {
    return {counted_loops<List, I...>::pointers, sizeof...(I)};
}

// The list to define generic_pair_loops with: the loops of List, counted.
template <const auto &List>
inline constexpr generic_pair_list
    counted_pair_list = counted_list<List>(std::make_index_sequence<std::size(List)>{});

} // namespace test

#endif
