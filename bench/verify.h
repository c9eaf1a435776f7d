// Checking, before anything is timed, that the converters agree on what they
// produce; differences are reported character by character.
#ifndef BENCH_VERIFY_H
#define BENCH_VERIFY_H

#include "peers.h"

#include <string>

namespace bench {

// The whole output of `c` for `in`, `piece` input bytes a call.
std::string convert_all(const converter &c, const std::string &in, size_t piece,
                        conversion *result = nullptr);

// Compares the outputs `a_out` and `b_out` that `a` and `b` produced for `in`.
// When they differ, prints a warning naming the first difference and every
// distinct input character the two convert differently. True when they agree.
bool check_same_output(const std::string &label, const std::string &in, const converter &a,
                       const std::string &a_out, const converter &b, const std::string &b_out);

} // namespace bench

#endif
