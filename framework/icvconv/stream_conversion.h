// One input converted as a stream of its own, and what icvconv tells about
// it afterwards: how many characters the target lacks, where the first one
// was, and, for //IGNORE, where illegal input was first omitted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "icv/converter.hpp"

namespace icvconv {

// Input is handed to the converter in pieces of at most this many bytes.
// Each piece is then one call of the module (the converter slices at 16 KiB),
// so that a call stopped by illegal input began where the piece began.
inline constexpr std::size_t PIECE_BYTES = 4096;

struct input_position {
    std::string input; // the input's name as given
    std::uint64_t offset = 0;
    bool exact = true; // false: the place is at or after offset
};

struct conversion_report {
    std::uint64_t non_identical = 0;
    std::optional<input_position> first_non_identical;
    std::optional<input_position> first_illegal_omitted; // //IGNORE only
};

class stream_conversion {
  public:
    // open_probe opens another conversion like conv with the given flags; it
    // converts small parts again to find where a character was.
    stream_conversion(icv::converter &conv, std::function<icv::converter(int flags)> open_probe,
                      bool omit_illegal, conversion_report &report);

    // Starts the next input.
    void begin(const std::string &input_name);
    // Appends the conversion of piece (at most PIECE_BYTES) to out; throws
    // icv::conversion_error as the converter does.
    void feed(std::string_view piece, std::string &out);
    // Ends the input.
    void finish(std::string &out);

  private:
    std::string bytes_from(std::uint64_t offset, std::string_view piece) const;
    void omit_illegal_and_go_on(const icv::conversion_error &e, std::uint64_t start,
                                std::string_view piece, std::string &out);
    void note_non_identical(std::uint64_t count, std::uint64_t start, const std::string &bytes,
                            int flags);
    std::uint64_t count_again(const std::string &bytes, int flags);
    std::optional<std::uint64_t> locate_first(const std::string &bytes, int flags);
    void remember_tail(std::string_view piece);
    icv::converter &probe(int flags);

    icv::converter &conv_;
    std::function<icv::converter(int flags)> open_probe_;
    bool omit_illegal_;
    conversion_report &report_;
    std::string input_;
    std::uint64_t fed_ = 0;               // bytes handed to the converter in this input
    std::uint64_t seen_count_ = 0;        // the converter's count already taken into the report
    std::string tail_;                    // the last bytes handed over, which it may still hold
    std::optional<icv::converter> probe_; // converts parts again, in a stream of its own
    int probe_flags_ = 0;
};

} // namespace icvconv
