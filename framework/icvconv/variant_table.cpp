/*
 * Learns how a variant decodes by running its module on each single byte and, where that byte
 * alone is reported incomplete, on all 256 pairs it begins. Each trial goes through one decoder,
 * whose output text and count of bytes taken are turned into a unit_reading. Legal output is
 * packed into a nonzero integer, and an escape at the front of the output marks illegal input. The
 * shapes are derived last, from the finished pair table.
 */
#include "variant_table.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "icv/framework.h"

namespace icvconv {
namespace {

constexpr std::string_view ESCAPE_PREFIX = "IL--";
constexpr std::size_t ESCAPE_BYTES = 6; // IL--XX

// The code points of UTF-8 that a module wrote (well formed), at most 3.
std::size_t utf8_code_points(std::string_view s, char32_t *cps) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size() && count < 3;) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask strips the length marker from the first byte, and each later byte adds six
        // bits: E4 B8 80 gives 4, then 0x138, then 0x4E00.
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        cps[count++] = cp;
        i += len;
    }
    return count;
}

// One piece converted on its own: what was written, how much was taken,
// and whether it ended cut (EINVAL).
struct piece_result {
    std::string out;
    std::size_t taken = 0;
    bool cut = false;
};

class decoder {
  public:
    // An empty module_dir is passed as null to select the default directory, since the module
    // registry refuses an empty name.
    decoder(const char *variant, const std::string &module_dir)
        : cd_(icv_open_attr("UTF-8", variant, CONV_ILLEGAL_REPLACE_HEX,
                            module_dir.empty() ? nullptr : module_dir.c_str())) {}
    ~decoder() {
        if (cd_ != ICV_OPEN_FAILED) {
            icv_close(cd_);
        }
    }
    decoder(const decoder &) = delete;
    decoder &operator=(const decoder &) = delete;

    bool ok() const { return cd_ != ICV_OPEN_FAILED; }

    piece_result convert(const unsigned char *in, std::size_t len) {
        char buf[64];
        char *inp = reinterpret_cast<char *>(const_cast<unsigned char *>(in));
        size_t inleft = len;
        char *outp = buf;
        size_t outleft = sizeof buf;
        // By iconv's convention the all-null call resets the conversion state, so a lead byte left
        // from one trial cannot join the next.
        icv_iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const bool failed =
            icv_iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1);
        return piece_result{std::string(buf, outp), len - inleft, failed && errno == EINVAL};
    }

  private:
    icv_t cd_;
};

bool starts_with_escape(std::string_view out) {
    return out.substr(0, ESCAPE_PREFIX.size()) == ESCAPE_PREFIX;
}

unit_reading character(std::string_view out, std::uint8_t length) {
    char32_t cps[3];
    const std::size_t n = utf8_code_points(out, cps);
    return unit_reading{pack_code_points(cps, n), length == 2 ? 1u : 0u};
}

unit_reading illegal(std::uint8_t length) {
    return unit_reading{0, length == 2 ? 1u : 0u};
}

// A lead byte and the byte after it: one character, an illegal pair (two
// escapes for the two bytes), or an illegal lead byte that the byte after
// it does not belong to.
unit_reading pair_reading(const piece_result &r) {
    if (!starts_with_escape(r.out)) {
        return r.taken == 2 ? character(r.out, 2) : illegal(1);
    }
    const bool both_escaped = r.taken == 2 && r.out.size() == 2 * ESCAPE_BYTES &&
                              starts_with_escape(std::string_view(r.out).substr(ESCAPE_BYTES));
    // An escape followed by anything else takes one byte only, so the second byte is read again as
    // the start of its own unit.
    return illegal(both_escaped ? 2 : 1);
}

} // namespace

std::uint64_t pack_code_points(const char32_t *cps, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count && i < 3; ++i) {
        // The largest code point plus one, 0x110000, still fits in 21 bits. U+0041 alone packs as
        // 0x42.
        value |= static_cast<std::uint64_t>(cps[i] + 1) << (CODE_POINT_BITS * i);
    }
    return value;
}

std::size_t unpack_code_points(std::uint64_t value, char32_t *cps) {
    std::size_t count = 0;
    // No stored field is zero, so a zero remainder means the sequence has ended.
    for (; count < 3 && value != 0; ++count) {
        cps[count] = static_cast<char32_t>((value & ((1u << CODE_POINT_BITS) - 1)) - 1);
        value >>= CODE_POINT_BITS;
    }
    return count;
}

// Only the pointer to the variant name is kept, so that string must outlive the table.
variant_table::variant_table(const char *variant, const std::string &module_dir) : name_(variant) {
    decoder d(variant, module_dir);
    if (!d.ok()) {
        why_ = icv_open_error();
        return;
    }
    ok_ = true;
    for (unsigned b0 = 0; b0 < 0x100; ++b0) {
        unsigned char in[2] = {static_cast<unsigned char>(b0), 0};
        const piece_result alone = d.convert(in, 1);
        if (!alone.cut) {
            const unit_reading r =
                starts_with_escape(alone.out) ? illegal(1) : character(alone.out, 1);
            last_[b0] = r;
            // A byte complete on its own reads the same whatever follows, so its whole row gets
            // that one-byte reading and read() needs no special case.
            std::fill_n(units_.begin() + (b0 << 8), 0x100, r);
            continue;
        }
        last_[b0] = illegal(1);
        for (unsigned b1 = 0; b1 < 0x100; ++b1) {
            in[1] = static_cast<unsigned char>(b1);
            units_[b0 << 8 | b1] = pair_reading(d.convert(in, 2));
        }
    }
    for (std::size_t code = 0; code < units_.size(); ++code) {
        shapes_[code] = shape_of(units_[code]);
    }
}

} // namespace icvconv
