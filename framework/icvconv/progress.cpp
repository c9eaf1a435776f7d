// The bar is redrawn only when the percentage changes, so the cost does not
// grow with the number of chunks.
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace icvconv {
namespace {

constexpr std::int64_t LARGE_INPUT = 1 << 20;
constexpr int BAR_WIDTH = 40;

} // namespace

progress_bar::progress_bar(bool wanted, const std::string &name, std::int64_t total)
    : name_(name), total_(total) {
    // A negative total passes the size test, so input of unknown length shows progress however
    // small it is.
    shown_ = wanted && isatty(STDERR_FILENO) && (total < 0 || total >= LARGE_INPUT);
}

progress_bar::~progress_bar() {
    // last_step_ stays -1 until the first draw, so a bar that never appeared adds no blank line.
    if (shown_ && last_step_ >= 0) {
        std::fputc('\n', stderr);
    }
}

void progress_bar::update(std::uint64_t done) {
    if (!shown_) {
        return;
    }
    // With a known total, 1.5 MiB of 2 MiB gives 75; otherwise the step is whole MiB.
    const long step = total_ > 0
                          ? static_cast<long>(done * 100 / static_cast<std::uint64_t>(total_))
                          : static_cast<long>(done >> 20);
    if (step != last_step_) {
        // Stored before the call because draw() reads the percentage from last_step_.
        last_step_ = step;
        draw(done);
    }
}

void progress_bar::draw(std::uint64_t done) {
    if (total_ < 0) {
        std::fprintf(stderr, "\r%s: %llu MiB", name_.c_str(),
                     static_cast<unsigned long long>(done >> 20));
        return;
    }
    const int filled = static_cast<int>(last_step_ * BAR_WIDTH / 100);
    // At 75% this prints 30 hashes and 10 padding spaces; the literal must be as long as
    // BAR_WIDTH.
    std::fprintf(stderr, "\r[%.*s%*s] %3ld%% %s", filled,
                 "########################################", BAR_WIDTH - filled, "", last_step_,
                 name_.c_str());
    std::fflush(stderr);
}

} // namespace icvconv
