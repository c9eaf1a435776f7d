// icv_variants_bench: the CP950 pairs beside the BIG5 pairs in the same run,
// each direction on the same real text (the zh_TW message catalogs, or the
// built-in text without them): UCS-2BE -> BIG5 against UCS-2BE -> CP950 on
// the UCS-2BE text, BIG5 -> UCS-2BE against CP950 -> UCS-2BE on that text as
// each encodes it. Prints MB/s of input and each variant's speed relative
// to the BIG5 pair.
#include "inputs.h"
#include "module_api.h"
#include "timing.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr size_t INPUT_BYTES = 4 * 1024 * 1024;

// Converts all of `in` in one call; the bytes written, empty on failure.
std::string convert(const module_api &api, const std::string &in, std::vector<char> &buf) {
    void *cd = api.open_attr(0, nullptr);
    char *inp = const_cast<char *>(in.data());
    size_t inleft = in.size();
    char *outp = buf.data();
    size_t outleft = buf.size();
    const size_t ret = api.iconv(cd, &inp, &inleft, &outp, &outleft);
    api.close(cd);
    if (ret == static_cast<size_t>(-1) || inleft != 0) {
        return {};
    }
    return std::string(buf.data(), buf.size() - outleft);
}

bool load(const char *path, module_api *api) {
    std::string error;
    if (!load_module(path, api, &error)) {
        std::fprintf(stderr, "icv_variants_bench: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main() {
    module_api to_big5{}, from_big5{}, to_cp950{}, from_cp950{};
    if (!load(UCS2BE_BIG5_MODULE, &to_big5) || !load(BIG5_UCS2BE_MODULE, &from_big5) ||
        !load(UCS2BE_CP950_MODULE, &to_cp950) || !load(CP950_UCS2BE_MODULE, &from_cp950)) {
        return 1;
    }
    const text_source source = load_text_source(default_catalog_dir);
    const std::string ucs2 = make_input(input_kind::real, source, INPUT_BYTES);
    std::vector<char> buf(ucs2.size() * 2 + 16);
    const std::string big5 = convert(to_big5, ucs2, buf);
    const std::string cp950 = convert(to_cp950, ucs2, buf);
    if (big5.empty() || cp950.empty() || convert(from_big5, big5, buf).empty() ||
        convert(from_cp950, cp950, buf).empty()) {
        std::fprintf(stderr, "icv_variants_bench: the text does not convert\n");
        return 1;
    }
    std::printf("real text: %s, %zu bytes of UCS-2BE\n", source.description.c_str(), ucs2.size());
    struct row {
        const char *name;
        const module_api *api;
        const std::string *in;
    };
    const row rows[] = {{"UCS-2BE -> BIG5 ", &to_big5, &ucs2},
                        {"UCS-2BE -> CP950", &to_cp950, &ucs2},
                        {"BIG5 -> UCS-2BE ", &from_big5, &big5},
                        {"CP950 -> UCS-2BE", &from_cp950, &cp950}};
    std::vector<std::function<void()>> jobs;
    for (const row &r : rows) {
        jobs.emplace_back([&r, &buf] { convert(*r.api, *r.in, buf); });
    }
    const std::vector<job_timing> t = time_alternating(jobs, timing_options{});
    for (size_t i = 0; i < std::size(rows); ++i) {
        const double mbps = static_cast<double>(rows[i].in->size()) / t[i].median / 1e6;
        std::printf("%s  %8.1f MB/s  (spread %4.1f%%)", rows[i].name, mbps, 100 * t[i].spread);
        if (i % 2 == 1) {
            std::printf("  %.2fx the BIG5 pair", t[i - 1].median / t[i].median);
        }
        std::printf("\n");
    }
    return 0;
}
