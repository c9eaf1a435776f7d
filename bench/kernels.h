// The module's block kernels as the benchmark names and chooses them. The
// linked engine can be held to any kernel the CPU runs (through the engine's
// internal kernel_limit); a module loaded with --module makes its own choice,
// which is the best one the CPU runs.
#ifndef BENCH_KERNELS_H
#define BENCH_KERNELS_H

#include "kernels/bulk_kernel.h"
#include "peers.h"

#include <string>
#include <vector>

namespace bench {

// The kernels named in `list` ("all", "best", or names such as "sse2,avx2"),
// leaving out those this CPU cannot run; an unknown name ends the program.
std::vector<kernel_level> parse_kernels(const std::string &list);

// The names of every kernel this CPU runs, best first, for the usage text.
std::string supported_kernel_names();

// The module converter `c`, held to `level` for each of its conversions.
converter held_to_kernel(converter c, kernel_level level);

} // namespace bench

#endif
