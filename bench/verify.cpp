/*
 * Compares two converters' outputs for the same big-endian two-byte input and narrows a mismatch
 * down to single characters. Whole outputs are compared first, so matching ones cost no further
 * conversion. On a mismatch, each distinct unit goes through both converters alone by way of
 * convert_all. If every unit alone converts alike, only the offset where the outputs part is
 * reported.
 */
#include "verify.h"

#include <cstdio>
#include <set>
#include <vector>

namespace bench {

namespace {

constexpr size_t SHOWN_DIFFERENCES = 16;

std::string hex(const std::string &bytes) {
    std::string text;
    // Room for a space, two hex digits and the terminating null.
    char byte[4];
    for (unsigned char b : bytes) {
        snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", b);
        text += byte;
    }
    return text.empty() ? "(nothing)" : text;
}

// High byte first: bytes 4E 00 give 0x4E00. The caller keeps index below in.size() / 2.
uint32_t unit_at(const std::string &in, size_t index) {
    return static_cast<unsigned char>(in[2 * index]) << 8 |
           static_cast<unsigned char>(in[2 * index + 1]);
}

struct difference {
    uint32_t unit;
    std::string a, b;
};

// The distinct input characters that `a` and `b` convert differently, in
// order of their first appearance; the index of the first in `first_at`.
std::vector<difference> differing_characters(const std::string &in, const converter &a,
                                             const converter &b, size_t *first_at) {
    std::vector<difference> found;
    std::set<uint32_t> seen;
    for (size_t i = 0; i < in.size() / 2; ++i) {
        const uint32_t unit = unit_at(in, i);
        // A repeated unit is skipped, so each is converted once per converter however long the
        // input is.
        if (!seen.insert(unit).second) {
            continue;
        }
        const std::string one = in.substr(2 * i, 2);
        difference d{unit, convert_all(a, one, 0), convert_all(b, one, 0)};
        if (d.a != d.b) {
            if (found.empty()) {
                *first_at = i;
            }
            found.push_back(d);
        }
    }
    return found;
}

} // namespace

std::string convert_all(const converter &c, const std::string &in, size_t piece,
                        conversion *result) {
    // Sized before the call, at four output bytes per input byte plus 64, because the converter
    // gets a fixed buffer; the unwritten tail is cut afterwards so that comparisons see only
    // output.
    std::string out(in.size() * 4 + 64, '\0');
    const conversion r = c.convert(in, piece, out.data(), out.size());
    out.resize(r.written);
    if (result != nullptr) {
        *result = r;
    }
    return out;
}

bool check_same_output(const std::string &label, const std::string &in, const converter &a,
                       const std::string &a_out, const converter &b, const std::string &b_out) {
    if (a_out == b_out) {
        return true;
    }
    printf("warning: %s: %s and %s differ\n", label.c_str(), a.name.c_str(), b.name.c_str());
    size_t first_at = 0;
    const std::vector<difference> diffs = differing_characters(in, a, b, &first_at);
    if (diffs.empty()) {
        size_t at = 0;
        // When one output is a prefix of the other, this stops at the shorter length.
        while (at < a_out.size() && at < b_out.size() && a_out[at] == b_out[at]) {
            ++at;
        }
        printf("  every character alone converts alike; the outputs first differ at byte %zu "
               "(%zu and %zu bytes in all)\n",
               at, a_out.size(), b_out.size());
        return false;
    }
    printf("  first at input character %zu (U+%04X); %zu distinct characters differ:\n", first_at,
           diffs.front().unit, diffs.size());
    for (size_t i = 0; i < diffs.size() && i < SHOWN_DIFFERENCES; ++i) {
        printf("  U+%04X  %s: %s  %s: %s\n", diffs[i].unit, a.name.c_str(), hex(diffs[i].a).c_str(),
               b.name.c_str(), hex(diffs[i].b).c_str());
    }
    // With 20 differences, 16 are listed and this prints 4 more.
    if (diffs.size() > SHOWN_DIFFERENCES) {
        printf("  ... and %zu more\n", diffs.size() - SHOWN_DIFFERENCES);
    }
    return false;
}

} // namespace bench
