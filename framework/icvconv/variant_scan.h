// One pass over an input with every BIG5 variant at once, in constant
// memory: each variant's illegal units and the characters it reads
// differently from the others, counted per code, with the first few codes
// the variants disagree on. The variants read in step; where one takes more
// bytes than another they part for a unit and meet again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "variant_table.h"

namespace icvconv {

struct variant_counts {
    std::uint64_t illegal = 0;
    std::optional<std::uint64_t> first_illegal;
    std::uint64_t different = 0; // characters another variant reads otherwise
};

// A place where the variants disagree: its bytes (one, or two) as a code.
struct disagreement {
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    std::uint64_t first_offset = 0;
};

class variant_scan {
  public:
    // Examples of disagreement kept, in the order of their first place.
    static constexpr std::size_t EXAMPLES = 8;
    // Variants read at once.
    static constexpr std::size_t MAX_VARIANTS = 4;
    // Input taken at a time.
    static constexpr std::size_t CHUNK_BYTES = 1 << 20;

    // The tables that are ok() (MAX_VARIANTS at most), in report order; they
    // outlive the scan.
    explicit variant_scan(std::vector<const variant_table *> tables);

    // Room for the next input, then how much of it was filled.
    char *space() { return buffer_.data() + held_; }
    std::size_t room() const { return CHUNK_BYTES; }
    void filled(std::size_t n);
    // The end of the input.
    void finish();

    const std::vector<const variant_table *> &tables() const { return tables_; }
    const variant_counts &counts(std::size_t variant) const { return counts_[variant]; }
    const std::vector<disagreement> &examples() const { return examples_; }
    // How often the variants disagree at a code (a byte b or two bytes b0 << 8 | b1).
    std::uint64_t disagreements_at(std::uint16_t code) const { return per_code_[code]; }
    std::uint64_t distinct_disagreements() const { return distinct_; }

  private:
    void scan(std::size_t end, bool last);
    std::size_t skip_agreed(std::size_t p, std::size_t limit, std::size_t end);
    void step_apart(std::size_t at, std::size_t end);
    void step_at_the_end(std::size_t at, std::size_t end);
    const unit_reading &reading(std::size_t variant, std::size_t at, std::size_t end) const;
    void note_illegal(std::size_t variant, std::uint64_t offset);
    void note_disagreement(std::size_t at, std::size_t end, std::uint8_t length);

    // What the variants read at a code where they stand together and do
    // not all read it alike: a bit for each variant in the masks.
    struct split {
        std::array<std::uint8_t, MAX_VARIANTS> length{};
        std::uint8_t illegal = 0;
        std::uint8_t different = 0; // a character another variant reads otherwise
    };
    void split_together(std::size_t at, std::size_t end);

    std::vector<const variant_table *> tables_;
    std::vector<variant_counts> counts_;
    // By b0 << 8 | b1: the length of the unit when every variant reads it
    // alike, with AGREED_ILLEGAL when that is illegal input; 0 otherwise.
    std::vector<std::uint8_t> agreed_ = std::vector<std::uint8_t>(0x10000);
    std::vector<split> splits_ = std::vector<split>(0x10000); // by b0 << 8 | b1
    bool ascii_agreed_ = true; // every variant reads every byte below 0x80 as itself
    std::vector<char> buffer_;
    std::size_t held_ = 0;   // bytes at the start of buffer_ not yet read through
    std::uint64_t base_ = 0; // input offset of buffer_[0]
    std::size_t earliest(bool *together) const;

    std::array<std::size_t, MAX_VARIANTS> pos_{}; // each variant's place in buffer_
    std::vector<std::uint64_t> per_code_ = std::vector<std::uint64_t>(0x10000);
    std::uint64_t distinct_ = 0;
    std::vector<disagreement> examples_;
};

} // namespace icvconv
