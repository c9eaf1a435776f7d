// icvconv --list: the conversions that can be used, with the names' aliases.
#pragma once

#include <string>

namespace icvconv {

// Prints "FROM -> TO" for every module FROM%TO.so in module_dir (empty: the
// default directory) that opens the conversion, then the aliases of the
// names listed; returns the exit status.
int list_conversions(const std::string &module_dir);

} // namespace icvconv
