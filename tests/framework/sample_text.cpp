/*
 * Generates reproducible UCS-2BE text and converts a whole string through the C API in a single
 * call. The generator appends weighted random picks until the requested size is reached. The
 * converter opens a descriptor, converts, flushes after success and closes, and hands back the
 * output with the error or the count. The two functions share no state, so either can be used
 * alone.
 */
#include "sample_text.h"

#include <cerrno>
#include <random>
#include <stdexcept>
#include <vector>

#include "icv/framework.h"

namespace fwtest {
namespace {

// The high byte goes first: 0x20AC is stored as 20 AC.
void put_unit(std::string &out, std::uint16_t unit) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
}

void put_ascii(std::string &out, const char *text) {
    for (; *text != '\0'; ++text) {
        put_unit(out, static_cast<unsigned char>(*text));
    }
}

} // namespace

std::string make_ucs2be_text(std::size_t bytes, unsigned features, std::uint32_t seed) {
    // Characters of the sample text, all of which BIG5 has.
    static const std::uint16_t ideographs[] = {0x6843, 0x82B1, 0x6E90, 0x8A18, 0x6676, 0x592A,
                                               0x5143, 0x4E2D, 0x3001, 0x3002, 0xFF0C, 0x300C};
    static const std::uint16_t non_identical[] = {0x00E9, 0x0100, 0x20AC, 0x1E00};
    static const std::uint16_t illegal[] = {0xD800, 0xDFFF, 0xFFFF, 0xFFFE};
    static const char *escapes[] = {"IL--41", "IL--a4IL--40", "NI--e9", "NI--00NI--E9",
                                    "IL--4G", "IL-",          "NI--",   "IL--81"};
    // The standard fixes the output of mt19937. Taking remainders instead of using library
    // distributions, whose results may differ between implementations, keeps the text the same
    // everywhere.
    std::mt19937 rng(seed);
    std::string out;
    // Size is tested before a pick, so the text can run past the request: the 12-character escape
    // adds 24 bytes at once.
    while (out.size() < bytes) {
        // The branches test only upper bounds, so a pick whose feature is off falls to the next
        // enabled one. A pick of 82 with only WITH_ILLEGAL gives an illegal unit; with no
        // features, 80 to 99 all give newlines.
        const unsigned pick = rng() % 100;
        if (pick < 40) {
            put_unit(out, static_cast<std::uint16_t>(0x20 + rng() % 0x5F));
        } else if (pick < 80) {
            put_unit(out, ideographs[rng() % std::size(ideographs)]);
        } else if (pick < 85 && (features & WITH_NON_IDENTICAL)) {
            put_unit(out, non_identical[rng() % std::size(non_identical)]);
        } else if (pick < 88 && (features & WITH_ILLEGAL)) {
            put_unit(out, illegal[rng() % std::size(illegal)]);
        } else if (pick < 95 && (features & WITH_ESCAPES)) {
            put_ascii(out, escapes[rng() % std::size(escapes)]);
        } else if (pick < 97 && (features & WITH_BOMS)) {
            put_unit(out, 0xFEFF);
        } else {
            put_unit(out, '\n');
        }
    }
    return out;
}

one_call_result convert_in_one_call(const std::string &in, int flags, const char *tocode,
                                    const char *fromcode, const char *module_dir) {
    icv_t cd = icv_open_attr(tocode, fromcode, flags, module_dir);
    if (cd == ICV_OPEN_FAILED) {
        throw std::runtime_error(std::string("open: ") + icv_open_error());
    }
    one_call_result r;
    std::vector<char> out(in.size() * 8 + 64);
    std::string input = in;
    char *from = input.data();
    r.left = input.size();
    char *to = out.data();
    size_t room = out.size();
    const size_t result = icv_iconv(cd, &from, &r.left, &to, &room);
    if (result == static_cast<size_t>(-1)) {
        // Saved before icv_close, which might change errno.
        r.error = errno;
    } else {
        r.count = result;
        // The null input makes the converter write out what it still holds, behind the converted
        // bytes. The count stays that of the first call.
        icv_iconv(cd, nullptr, nullptr, &to, &room);
    }
    // room is what remains unused, so the difference is the number of bytes written, including
    // those produced before an error.
    r.out.assign(out.data(), out.size() - room);
    icv_close(cd);
    return r;
}

} // namespace fwtest
