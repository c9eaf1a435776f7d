/*
 * Maps kernel names to levels and ties a converter to one level. Levels are handled as integers
 * running from 0 to what kernel_best_level reports, and names come from kernel_of, so the parser
 * and the usage text share one spelling.
 */
#include "kernels.h"

#include <algorithm>
#include <utility>

namespace bench {

std::vector<kernel_level> parse_kernels(const std::string &list) {
    const int best = static_cast<int>(kernel_best_level());
    std::vector<kernel_level> levels;
    if (list == "all") {
        for (int level = best; level >= 0; --level) {
            levels.push_back(static_cast<kernel_level>(level));
        }
        return levels;
    }
    if (list == "best") {
        return {kernel_best_level()};
    }
    size_t start = 0;
    // The test is <= so that an empty last item, as after the comma in "sse2,", is looked up too
    // instead of passing unnoticed.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, end - start);
        bool known = false;
        for (int level = 0; level < KERNEL_LEVELS; ++level) {
            if (name == kernel_of(static_cast<kernel_level>(level)).name) {
                known = true;
                // A known name above the best level is dropped without a message, so the result
                // can be empty.
                if (level <= best) {
                    levels.push_back(static_cast<kernel_level>(level));
                }
            }
        }
        if (!known) {
            fatal("unknown kernel \"" + name + "\" (this CPU runs " + supported_kernel_names() +
                  ")");
        }
        start = end + 1;
    }
    return levels;
}

std::string supported_kernel_names() {
    std::string names;
    for (int level = static_cast<int>(kernel_best_level()); level >= 0; --level) {
        names += names.empty() ? "" : ", ";
        names += kernel_of(static_cast<kernel_level>(level)).name;
    }
    return names;
}

converter held_to_kernel(converter c, kernel_level level) {
    c.kernel = kernel_of(level).name;
    c.convert = [inner = std::move(c.convert), level](const std::string &in, size_t piece,
                                                      char *out, size_t room) {
        // Set before each conversion: the limit belongs to the engine, not to this converter, so
        // another converter run in between may have changed it.
        kernel_limit(level);
        return inner(in, piece, out, room);
    };
    return c;
}

} // namespace bench
