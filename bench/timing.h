// Timing jobs side by side: each round runs every job once, in an order that
// rotates from round to round, so that drifts of a noisy machine fall on all
// of them alike.
#ifndef BENCH_TIMING_H
#define BENCH_TIMING_H

#include <functional>
#include <vector>

namespace bench {

struct timing_options {
    int rounds = 15;
    double min_sample_seconds = 0.005; // a job repeats within a sample until this is reached
};

struct job_timing {
    double median = 0; // seconds per run of the job
    double spread = 0; // interquartile range of the samples over their median
    double best = 0;   // the fastest sample
};

std::vector<job_timing> time_alternating(const std::vector<std::function<void()>> &jobs,
                                         const timing_options &options);

} // namespace bench

#endif
