// The decoding benchmarks' inputs: the benchmark's texts encoded as BIG5.
#ifndef BENCH_BIG5_TEXT_H
#define BENCH_BIG5_TEXT_H

#include "inputs.h"

#include <cstddef>
#include <string>

namespace bench {

// BIG5 text of about `bytes` bytes: the benchmark's UCS-2BE input of that
// kind encoded by the forward module, cut at the last character boundary.
std::string big5_input(input_kind kind, const text_source &source, size_t bytes);

} // namespace bench

#endif
