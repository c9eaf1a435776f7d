// icvconv --guess: which BIG5 variant a file is in. Each variant (BIG5, CP950,
// BIG5-HKSCS) decodes the file; the report gives, for each, how many illegal
// units it finds and where the first is, and how many characters it decodes
// differently from the others, then names the variants that decode the file
// without an error.
#pragma once

#include <string>
#include <vector>

namespace icvconv {

// Reports on each input (standard input when none, or "-"); returns the exit
// status: 0 when some variant decodes every input without an error, 1 when
// none does or an input cannot be read.
int report_variants(const std::vector<std::string> &inputs, const std::string &module_dir);

} // namespace icvconv
