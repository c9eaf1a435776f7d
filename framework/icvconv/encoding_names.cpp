/*
 * Maps typed encoding names to canonical ones, lists the aliases of a canonical name, and
 * separates "//" suffixes from a name. Both lookups use one constant table whose entries must be
 * in upper case, because canonical_name raises its argument before comparing. split_suffixes
 * leaves the name as typed, so it still has to go through canonical_name.
 */
#include "encoding_names.h"

#include <algorithm>
#include <array>

namespace icvconv {
namespace {

struct alias_group {
    std::string_view canonical;
    std::array<std::string_view, 4> aliases; // empty entries end the list
};

// CP950 and BIG5-HKSCS extend BIG5 with other characters: they are other
// tables and not aliases.
constexpr alias_group GROUPS[] = {
    {"BIG5", {"BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5"}},
    {"UCS-2BE", {"UNICODEBIG"}},
};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
    std::string out(text);
    // The lambda selects the char overload; the bare name upper would be ambiguous here.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return upper(c); });
    return out;
}

} // namespace

std::string canonical_name(std::string_view name) {
    const std::string key = upper(name);
    for (const alias_group &group : GROUPS) {
        for (std::string_view alias : group.aliases) {
            // Without the first test an empty name would match an unused slot and become UCS-2BE.
            if (!alias.empty() && alias == key) {
                return std::string(group.canonical);
            }
        }
    }
    return key;
}

// The comparison is exact, so pass a name in canonical form. The views refer to string literals
// and outlive the call.
std::vector<std::string_view> aliases_of(std::string_view canonical) {
    for (const alias_group &group : GROUPS) {
        if (group.canonical == canonical) {
            std::vector<std::string_view> out;
            for (std::string_view alias : group.aliases) {
                if (!alias.empty()) {
                    out.push_back(alias);
                }
            }
            return out;
        }
    }
    return {};
}

bool split_suffixes(std::string_view text, encoding_name &name_given, std::string &bad_suffix) {
    const auto slashes = text.find("//");
    // Without "//", slashes is npos and substr takes the whole text; flags left from an earlier
    // call are cleared too.
    name_given = encoding_name{std::string(text.substr(0, slashes)), false, false};
    if (slashes == std::string_view::npos) {
        return true;
    }
    std::string_view rest = text.substr(slashes + 2);
    while (!rest.empty()) {
        const auto next = rest.find("//");
        const std::string_view suffix = rest.substr(0, next);
        const std::string key = upper(suffix);
        if (key == "TRANSLIT") {
            name_given.translit = true;
        } else if (key == "IGNORE") {
            name_given.ignore = true;
        } else if (!key.empty()) {
            bad_suffix = "//" + std::string(suffix);
            return false;
        }
        // For "BIG5//translit//IGNORE", rest goes from "translit//IGNORE" to "IGNORE" to empty,
        // which ends the loop.
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
    }
    return true;
}

} // namespace icvconv
