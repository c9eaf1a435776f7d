// Whether a stream of bytes is well-formed UTF-8 (every scalar value, none of
// the surrogates, no overlong form), read in pieces of any size.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace icvconv {

// The eight bytes at p are all ASCII.
bool ascii_word(const char *p);

class utf8_check {
  public:
    void add(std::string_view piece);
    // The end of the input.
    void finish();

    // Well formed, but for a last character cut off by the end (cut_at_end).
    bool valid() const { return !first_invalid_; }
    bool cut_at_end() const { return cut_at_end_; }
    bool ascii_only() const { return ascii_only_; }
    // Where the first sequence that is not UTF-8 begins.
    std::optional<std::uint64_t> first_invalid() const { return first_invalid_; }

  private:
    void fail() { first_invalid_ = sequence_start_; }

    std::uint64_t offset_ = 0;               // of the next byte
    std::uint64_t sequence_start_ = 0;       // of the sequence being read
    unsigned needed_ = 0;                    // continuation bytes still to come
    unsigned char low_ = 0x80, high_ = 0xBF; // the range the next one must be in
    bool ascii_only_ = true;
    bool cut_at_end_ = false;
    std::optional<std::uint64_t> first_invalid_;
};

} // namespace icvconv
