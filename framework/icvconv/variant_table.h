// How one BIG5 variant reads every unit it can meet: each byte alone and
// each lead byte with each byte after it, learnt once from the variant's
// module (its decoder into UTF-8, illegal input written as IL--XX escapes).
// A BIG5 variant reads each code alone, so a file is then read by lookups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icvconv {

// What a variant reads at one place of the input.
// Eight bytes, so that every variant's table stays in the cache.
struct unit_reading {
    std::uint64_t value : 63 = 0; // the code points read (pack_code_points); 0: illegal
    std::uint64_t pair : 1 = 0;   // two bytes taken, else one

    std::uint8_t length() const { return pair ? 2 : 1; }
    bool legal() const { return value != 0; }
    bool operator==(const unit_reading &) const = default;
};

// Up to three code points in 63 bits, each as code point + 1 in 21 bits, so
// that different sequences never pack alike and none packs as 0.
inline constexpr unsigned CODE_POINT_BITS = 21;
std::uint64_t pack_code_points(const char32_t *cps, std::size_t count);
// The code points of a packed value, into cps (room for 3); returns how many.
std::size_t unpack_code_points(std::uint64_t value, char32_t *cps);

class variant_table {
  public:
    // Learns the variant's readings; ok() is false, and why() says why, when
    // its module does not open.
    variant_table(const char *variant, const std::string &module_dir);

    const char *name() const { return name_; }
    bool ok() const { return ok_; }
    const std::string &why() const { return why_; }

    // The unit that begins with b0, followed by b1.
    const unit_reading &read(unsigned char b0, unsigned char b1) const {
        return units_[b0 << 8 | b1];
    }
    // The unit that begins with b0, the last byte of the input: a lead byte
    // cut off there is one illegal byte.
    const unit_reading &read_last(unsigned char b0) const { return last_[b0]; }
    // Only the length and legality of read(b0, b1), from a table small enough
    // for the cache: LEGAL_SHAPE | length.
    static constexpr std::uint8_t LEGAL_SHAPE = 0x80;
    std::uint8_t shape(unsigned char b0, unsigned char b1) const { return shapes_[b0 << 8 | b1]; }
    std::uint8_t last_shape(unsigned char b0) const { return shape_of(last_[b0]); }
    static std::uint8_t shape_of(const unit_reading &r) {
        return static_cast<std::uint8_t>(r.length() | (r.legal() ? LEGAL_SHAPE : 0));
    }

  private:
    const char *name_;
    bool ok_ = false;
    std::string why_;
    std::vector<unit_reading> units_ = std::vector<unit_reading>(0x10000); // by b0 << 8 | b1
    std::vector<unit_reading> last_ = std::vector<unit_reading>(0x100);
    std::vector<std::uint8_t> shapes_ = std::vector<std::uint8_t>(0x10000);
};

} // namespace icvconv
