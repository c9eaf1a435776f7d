// The encoding icvconv --guess recommends for an input, and why: UTF-8 or
// ASCII when the input is that; else the BIG5 variant that reads it best.
#pragma once

#include <string>

#include "utf8_check.h"
#include "variant_scan.h"

namespace icvconv {

struct recommendation {
    std::string encoding;
    std::string reason;
    bool clean = false; // it reads the input without an error
};

// A code as the report shows it: two or four hexadecimal digits.
std::string code_text(unsigned code);

recommendation recommend(const variant_scan &scan, const utf8_check &utf8);

} // namespace icvconv
