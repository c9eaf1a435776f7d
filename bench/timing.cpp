/*
 * Sizes a repeat count for each job, samples the jobs in rotating turns, and condenses the sorted
 * samples into median, spread and best.
 */
#include "timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bench {

namespace {

using clock_type = std::chrono::steady_clock;

// Seconds per run, over `repeats` runs.
double sample(const std::function<void()> &job, long repeats) {
    const auto start = clock_type::now();
    for (long i = 0; i < repeats; ++i) {
        job();
    }
    const std::chrono::duration<double> elapsed = clock_type::now() - start;
    return elapsed.count() / static_cast<double>(repeats);
}

// Interpolates between neighbours in ascending, non-empty data: with 15 samples and q 0.25, `at`
// is 3.5, halfway between the fourth and fifth.
double quantile(std::vector<double> sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const size_t low = static_cast<size_t>(std::floor(at));
    const size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - static_cast<double>(low));
}

} // namespace

std::vector<job_timing> time_alternating(const std::vector<std::function<void()>> &jobs,
                                         const timing_options &options) {
    // A first untimed run warms caches and tables and sizes the samples.
    std::vector<long> repeats;
    for (const auto &job : jobs) {
        const double once = std::min(sample(job, 1), sample(job, 1));
        // At 0.005 s, a job of 0.001 s repeats 5 times; one of 0.02 s rounds to 0 and is raised to
        // 1.
        repeats.push_back(std::max(1L, std::lround(options.min_sample_seconds / once)));
    }
    std::vector<std::vector<double>> samples(jobs.size());
    for (int round = 0; round < options.rounds; ++round) {
        for (size_t k = 0; k < jobs.size(); ++k) {
            // With three jobs, round 1 runs them as 1, 2, 0, so after three rounds each has held
            // each place once.
            const size_t j = (k + static_cast<size_t>(round)) % jobs.size();
            samples[j].push_back(sample(jobs[j], repeats[j]));
        }
    }
    std::vector<job_timing> timings;
    for (auto &s : samples) {
        std::sort(s.begin(), s.end());
        job_timing t;
        t.median = quantile(s, 0.5);
        t.spread = (quantile(s, 0.75) - quantile(s, 0.25)) / t.median;
        t.best = s.front();
        timings.push_back(t);
    }
    return timings;
}

} // namespace bench
