// A progress bar on standard error, for large inputs when it is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace icvconv {

class progress_bar {
  public:
    // total: the input's size in bytes, or -1 when it is not known.
    progress_bar(bool wanted, const std::string &name, std::int64_t total);
    progress_bar(const progress_bar &) = delete;
    progress_bar &operator=(const progress_bar &) = delete;
    ~progress_bar();

    void update(std::uint64_t done);

  private:
    void draw(std::uint64_t done);

    bool shown_ = false;
    std::string name_;
    std::int64_t total_;
    long last_step_ = -1; // the last percentage (or MiB count) drawn
};

} // namespace icvconv
