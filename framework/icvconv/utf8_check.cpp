/*
 * Checks UTF-8 byte by byte, keeping the number of bytes still due and the range of the next one
 * in members, so that a character may be split between two calls of add. finish goes after the
 * last add, as only the end shows that a sequence was cut off.
 */
#include "utf8_check.h"

#include <cstring>

namespace icvconv {

bool ascii_word(const char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080u) == 0;
}

void utf8_check::add(std::string_view piece) {
    const char *p = piece.data();
    const std::size_t n = piece.size();
    for (std::size_t i = 0; i < n && !first_invalid_;) {
        if (needed_ == 0) {
            // Eight ASCII bytes are skipped at once only between characters; inside one, an ASCII
            // byte is an error.
            if (i + 8 <= n && ascii_word(p + i)) {
                i += 8;
                continue;
            }
            const auto b = static_cast<unsigned char>(p[i]);
            sequence_start_ = offset_ + i;
            ++i;
            if (b < 0x80) {
                continue;
            }
            ascii_only_ = false;
            low_ = 0x80;
            high_ = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                needed_ = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                needed_ = 2;
                low_ = b == 0xE0 ? 0xA0 : 0x80;  // no overlong form
                high_ = b == 0xED ? 0x9F : 0xBF; // no surrogate
            } else if (b >= 0xF0 && b <= 0xF4) {
                needed_ = 3;
                low_ = b == 0xF0 ? 0x90 : 0x80;
                high_ = b == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
            } else {
                fail();
            }
            continue;
        }
        const auto b = static_cast<unsigned char>(p[i]);
        // The error is placed at the lead byte: E4 41 at offset 10 gives 10, not 11.
        if (b < low_ || b > high_) {
            fail();
            break;
        }
        low_ = 0x80;
        high_ = 0xBF;
        --needed_;
        ++i;
    }
    offset_ += n;
}

void utf8_check::finish() {
    cut_at_end_ = needed_ != 0 && !first_invalid_;
}

} // namespace icvconv
