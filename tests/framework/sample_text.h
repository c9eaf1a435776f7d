// Test input for the real module, and the reference it is compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fwtest {

// What goes into generated UCS-2BE text besides ASCII and BIG5 ideographs.
enum text_feature : unsigned {
    WITH_NON_IDENTICAL = 1, // U+00E9 and other characters BIG5 lacks
    WITH_ILLEGAL = 2,       // unpaired surrogates and U+FFFF
    WITH_ESCAPES = 4,       // IL--XX and NI--xx text, some of it broken (IL--4G)
    WITH_BOMS = 8,          // byte-order marks in the middle of the text
};

// About `bytes` bytes of UCS-2BE text (always an even count), the same for
// the same seed.
std::string make_ucs2be_text(std::size_t bytes, unsigned features, std::uint32_t seed = 1);

struct one_call_result {
    std::string out;
    int error = 0;         // errno of the conversion call, 0 on success
    std::size_t left = 0;  // input bytes it did not consume
    std::size_t count = 0; // its result on success
};

// Converts the whole input with one icv_iconv call and a flushing reset,
// through the C API, with output room for any expansion.
one_call_result convert_in_one_call(const std::string &in, int flags, const char *tocode = "BIG5",
                                    const char *fromcode = "UCS-2BE",
                                    const char *module_dir = FW_MODULE_DIR);

} // namespace fwtest
