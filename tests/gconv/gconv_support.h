// Shared by the gconv module's suites: the reference (a copy of the module
// UCS-2BE%BIG5.so with the plug-in built here), the flags each charset name
// stands for, and generated text in the forms glibc reads.
#ifndef TESTS_GCONV_SUPPORT_H
#define TESTS_GCONV_SUPPORT_H

#include "module_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gconvtest {

// The module's flags for a charset name and suffix as iconv_open takes them
// ("BIG5-ICV-NIHEX//TRANSLIT").
int module_flags(const std::string &tocode);

// What the module gives for `ucs2be` in one call and a flushing reset.
struct reference_result {
    std::string out;
    int error = 0;       // errno of the call, 0 on success
    size_t consumed = 0; // input bytes
    size_t count = 0;    // characters replaced (the call's result)
};
const test::module_api &reference();
reference_result module_convert(const std::string &ucs2be, int flags);
// The same from the module BIG5%UCS-2BE.so, for BIG5 input; the byte-order
// mark it writes first is left out, as glibc's UCS-2BE has none.
reference_result decode_convert(const std::string &big5, int flags);

// What the module's writing step gives for characters of any plane: the
// module's bytes for those UCS-2 has, and for U+FFFE, U+FFFF and those beyond
// the BMP, which glibc's decoders pass on, what a character BIG5 lacks gets.
// Under //TRANSLIT they are taken to have no approximation ("?").
reference_result step_reference(const std::vector<uint32_t> &chars, int flags);

// Code units of generated text.
enum text_feature : unsigned {
    WITH_LACKING = 1, // characters BIG5 lacks
    WITH_BOMS = 2,    // byte-order marks inside the text
    WITH_ILLEGAL = 4, // lone surrogates, which only glibc's UCS-4 decoder passes on
};
std::vector<uint16_t> make_text(size_t units, unsigned features, uint32_t seed = 1);

std::string to_ucs2be(const std::vector<uint16_t> &units);
std::string to_utf8(const std::vector<uint16_t> &units);  // BMP text without surrogates
std::string to_utf16(const std::vector<uint16_t> &units); // with a leading BOM, big-endian
std::string to_ucs4(const std::vector<uint16_t> &units);  // glibc's UCS-4: big-endian
std::string chars_to_utf8(const std::vector<uint32_t> &chars);

// Empty when equal, else where two outputs part, for a readable failure.
std::string first_difference(const std::string &got, const std::string &want);

// The bundled sample (UCS-2BE).
std::string sample_text();

} // namespace gconvtest

#endif
