// icvconv --list: the conversions whose modules are in the module directory.
#pragma once

#include <string>

namespace icvconv {

// Prints "FROM -> TO" for every module FROM%TO.so in module_dir (empty: the
// default directory); returns the exit status.
int list_conversions(const std::string &module_dir);

} // namespace icvconv
