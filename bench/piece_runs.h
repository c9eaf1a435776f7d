// What the streaming benchmarks share: a converter timed on a whole text, in
// one call or in pieces as iconv(1) feeds a converter, and the windows of
// input such a run hands to each call.
#ifndef BENCH_PIECE_RUNS_H
#define BENCH_PIECE_RUNS_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace bench {

// Converts a whole text into `out`, `piece` input bytes a call (0: in one
// call), as iconv(1) feeds a converter: a character cut by a piece waits for
// the next one. Returns the bytes written.
using whole_text_fn = std::function<size_t(const std::string &in, size_t piece, char *out)>;

// A converter the benchmark times, with what it keeps open.
struct runner {
    std::string name;
    whole_text_fn convert;
    std::shared_ptr<void> keep;
};

// Calls `step(pos, end, last)` on growing windows of `in`: each call gets
// what the last left unconsumed and the next piece; `step` returns where the
// next window begins.
template <class Step> void for_each_window(const std::string &in, size_t piece, Step step) {
    size_t pos = 0;
    size_t end = 0;
    while (pos < in.size()) {
        end = piece == 0 ? in.size() : std::min(in.size(), std::max(end, pos) + piece);
        pos = step(pos, end, end == in.size());
    }
}

} // namespace bench

#endif
