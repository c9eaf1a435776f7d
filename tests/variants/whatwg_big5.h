// The WHATWG Encoding Standard's big5 decoder, written from the standard's
// algorithm over the generated index: the code points of a byte string,
// ERROR for each error.
#ifndef TESTS_VARIANTS_WHATWG_BIG5_H
#define TESTS_VARIANTS_WHATWG_BIG5_H

#include "big5hkscs_index.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace whatwg {

// Turns Big5 bytes into code points, and builds random byte strings to feed such a decoder. The
// decoder holds at most one pending lead byte between steps; the generator mixes mapped pairs with
// arbitrary bytes, so both the normal and the error paths are reached.
constexpr int32_t ERROR = -1;

inline std::vector<int32_t> decode(const std::string &bytes) {
    std::vector<int32_t> out;
    unsigned big5_lead = 0;
    size_t i = 0;
    for (;;) {
        if (i == bytes.size()) {
            // A lead byte with nothing after it yields one ERROR, so input 0x81 alone gives
            // {ERROR}.
            if (big5_lead != 0) {
                big5_lead = 0;
                out.push_back(ERROR);
            }
            return out;
        }
        const auto byte = static_cast<unsigned char>(bytes[i++]);
        if (big5_lead != 0) {
            const unsigned lead = big5_lead;
            int32_t pointer = -1;
            big5_lead = 0;
            // The two trail ranges join without a gap: 0x7E gives 62 and 0xA1 gives 63, making 157
            // trails per lead.
            const unsigned offset = byte < 0x7F ? 0x40 : 0x62;
            if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE)) {
                pointer = static_cast<int32_t>((lead - 0x81) * 157 + (byte - offset));
            }
            // These pointers yield two values each, which a one-value index entry cannot hold.
            // Bytes 0x88 0x62 give 7 * 157 + 34 = 1133.
            switch (pointer) {
            case 1133:
                out.insert(out.end(), {0x00CA, 0x0304});
                continue;
            case 1135:
                out.insert(out.end(), {0x00CA, 0x030C});
                continue;
            case 1164:
                out.insert(out.end(), {0x00EA, 0x0304});
                continue;
            case 1166:
                out.insert(out.end(), {0x00EA, 0x030C});
                continue;
            default:
                break;
            }
            // A negative pointer must not index the table; it shares 0, the mark for no mapping.
            const uint32_t code_point = pointer < 0 ? 0 : big5hkscs_decode_index.value[pointer];
            if (code_point != 0) {
                out.push_back(static_cast<int32_t>(code_point));
                continue;
            }
            if (byte < 0x80) {
                // The lead is already cleared, so the byte is read again as plain ASCII: 0x81 0x30
                // gives ERROR, then 0x30.
                --i; // prepend the byte to the stream
            }
            out.push_back(ERROR);
            continue;
        }
        if (byte < 0x80) {
            out.push_back(byte);
        } else if (byte >= 0x81 && byte <= 0xFE) {
            big5_lead = byte;
        } else {
            out.push_back(ERROR);
        }
    }
}

// Random streams of ASCII, codes of the index, the four sequences' codes,
// broken lead bytes and cut ends.
inline std::string random_stream(std::mt19937 &rng, size_t len) {
    std::string s;
    // Two-byte cases can overshoot len by one byte.
    while (s.size() < len) {
        switch (rng() % 5) {
        case 0:
            s += static_cast<char>(rng() % 0x80);
            break;
        case 1:
        case 2: {
            const uint32_t pointer = rng() % BIG5HKSCS_POINTERS;
            const uint32_t lead = 0x81 + pointer / 157;
            const uint32_t rest = pointer % 157;
            s += static_cast<char>(lead);
            // Inverse of the decoder's offsets: rest 62 gives 0x7E, 63 gives 0xA1.
            s += static_cast<char>(rest < 0x3F ? 0x40 + rest : 0x62 + rest);
            break;
        }
        case 3:
            s += static_cast<char>(0x81 + rng() % 0x7E);
            s += static_cast<char>(rng() % 0x100);
            break;
        default:
            // A byte from 0x81 to 0xFE here may take the next piece's first byte as its trail.
            s += static_cast<char>(0x80 + rng() % 0x80);
            break;
        }
    }
    return s;
}

} // namespace whatwg

#endif
