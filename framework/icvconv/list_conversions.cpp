/*
 * Finds conversions from module file names and prints those that really open. module_pairs turns
 * the directory's entries into sorted pairs, opens() tries each one through the framework, and the
 * names of the successful pairs gather in a set that print_aliases walks afterwards. The listing
 * goes to standard output, problems to standard error.
 */
#include "list_conversions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "display.h"
#include "icv/framework.h"

namespace icvconv {
namespace {

using pair = std::pair<std::string, std::string>; // from, to

// A module is listed only when it opens: it may lack an entry point, have
// another interface version or refuse to open.
bool opens(const pair &p, const std::string &module_dir) {
    // The pair is stored source first, but the call takes the target first.
    const icv_t cd = icv_open_attr(p.second.c_str(), p.first.c_str(), 0,
                                   module_dir.empty() ? nullptr : module_dir.c_str());
    if (cd == ICV_OPEN_FAILED) {
        return false;
    }
    // The handle was only a probe; without this, every listed pair would leave one open.
    icv_close(cd);
    return true;
}

std::vector<pair> module_pairs(DIR *d) {
    std::vector<pair> pairs;
    while (const dirent *entry = readdir(d)) {
        // This view points into readdir's entry, which the next call may overwrite; the pair built
        // below holds copies.
        const std::string_view name = entry->d_name;
        const auto percent = name.find('%');
        if (percent == std::string_view::npos || name.size() < 4 ||
            name.substr(name.size() - 3) != ".so") {
            continue;
        }
        // The suffix test puts the percent sign before ".so", so the length cannot wrap. For
        // "BIG5%UTF-8.so", 13 - 3 - 4 - 1 leaves 5 characters, "UTF-8".
        pair p(name.substr(0, percent), name.substr(percent + 1, name.size() - 3 - percent - 1));
        if (icv_name_is_valid(p.first.c_str()) && icv_name_is_valid(p.second.c_str())) {
            pairs.push_back(std::move(p));
        }
    }
    // readdir promises no order; sorting groups the output by source, then target.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

void print_aliases(const std::set<std::string> &names, const char *module_dir) {
    bool heading = false;
    for (const std::string &name : names) {
        const char *const *aliases = icv_aliases_dir(name.c_str(), module_dir);
        if (aliases[0] == nullptr) {
            continue;
        }
        // The heading waits for the first name that has aliases, so a list without any prints
        // none.
        if (!heading) {
            std::printf("\nAliases:\n");
            heading = true;
        }
        std::printf("  %s:", name.c_str());
        for (std::size_t i = 0; aliases[i] != nullptr; ++i) {
            std::printf("%s %s", i == 0 ? "" : ",", aliases[i]);
        }
        std::printf("\n");
    }
}

} // namespace

int list_conversions(const std::string &module_dir) {
    const std::string dir = module_dir.empty() ? icv_default_module_dir() : module_dir;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        std::fprintf(stderr, "icvconv: %s: %s\n", shown(dir).c_str(), std::strerror(errno));
        return 1;
    }
    const std::vector<pair> pairs = module_pairs(d);
    closedir(d);
    // A name shared by several pairs is kept once, so its aliases print once.
    std::set<std::string> names;
    for (const pair &p : pairs) {
        if (opens(p, module_dir)) {
            std::printf("%s -> %s\n", p.first.c_str(), p.second.c_str());
            names.insert(p.first);
            names.insert(p.second);
        }
    }
    print_aliases(names, dir.c_str());
    // The lines of the directory's alias files that were ignored, and why.
    if (const char *problems = icv_alias_problems(dir.c_str()); problems[0] != '\0') {
        std::fprintf(stderr, "icvconv: warning: lines of the alias files in %s were ignored:\n%s\n",
                     shown(dir).c_str(), problems);
    }
    // Modules that fail to open and ignored alias lines leave the status at 0.
    return 0;
}

} // namespace icvconv
