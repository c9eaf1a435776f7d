// Encoding names as users type them: without regard to case, with the
// aliases iconv(1) users know, and with iconv(1)'s "//" suffixes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace icvconv {

// The name a module file is named by: the canonical name of an alias, else
// the name in upper case (module files are named in upper case).
std::string canonical_name(std::string_view name);

// The other names of a canonical name, in the order they are listed.
std::vector<std::string_view> aliases_of(std::string_view canonical);

// A name split at its first "//": TRANSLIT and IGNORE (any case, in any
// order) set their flags; an empty suffix ("BIG5//") is allowed.
struct encoding_name {
    std::string name;
    bool translit = false;
    bool ignore = false;
};

// False when a suffix is unknown; bad_suffix is then that suffix.
bool split_suffixes(std::string_view text, encoding_name &name_given, std::string &bad_suffix);

} // namespace icvconv
