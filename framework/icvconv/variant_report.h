// icvconv --guess: which encoding a file is in. One pass over each input
// reads it with every BIG5 variant (BIG5, CP950, BIG5-HKSCS) at once and
// checks whether it is UTF-8; the report gives, for each variant, its
// illegal units and where the first is and how many characters it reads
// differently from the others, the first codes they disagree on, the
// variants that read it without an error, and one recommendation with its
// reason (variant_guess.h).
#pragma once

#include <string>
#include <vector>

namespace icvconv {

// Reports on each input (standard input when none, or "-"), in constant
// memory; returns the exit status: 0 when every input was read and has a
// recommendation that reads it without an error, else 1. An input that
// cannot be read is reported on standard error, and the others go on.
int report_variants(const std::vector<std::string> &inputs, const std::string &module_dir);

} // namespace icvconv
