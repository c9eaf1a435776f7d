#include "list_conversions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <vector>

#include "icv/framework.h"

namespace icvconv {

int list_conversions(const std::string &module_dir) {
    const std::string dir = module_dir.empty() ? icv_default_module_dir() : module_dir;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        std::fprintf(stderr, "icvconv: %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<std::string> pairs;
    while (const dirent *entry = readdir(d)) {
        const std::string_view name = entry->d_name;
        const auto percent = name.find('%');
        if (percent == std::string_view::npos || name.size() < 4 ||
            name.substr(name.size() - 3) != ".so") {
            continue;
        }
        const std::string from(name.substr(0, percent));
        const std::string to(name.substr(percent + 1, name.size() - 3 - percent - 1));
        if (icv_name_is_valid(from.c_str()) && icv_name_is_valid(to.c_str())) {
            pairs.push_back(from + " -> " + to);
        }
    }
    closedir(d);
    std::sort(pairs.begin(), pairs.end());
    for (const std::string &pair : pairs) {
        std::printf("%s\n", pair.c_str());
    }
    return 0;
}

} // namespace icvconv
