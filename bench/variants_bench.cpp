// icv_variants_bench: the variants' pairs beside the BIG5 pairs in the same
// run, each direction on the same real text (the zh_TW message catalogs, or
// the built-in text without them): from UCS-2BE and UTF-8 on that text, to
// them on the text as each variant encodes it; in one call and in 4 KiB pieces on one handle.
// Prints MB/s of input and each variant's speed relative to the BIG5 pair.
#include "inputs.h"
#include "module_api.h"
#include "timing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr size_t INPUT_BYTES = 4 * 1024 * 1024;
constexpr size_t PIECE_BYTES = 4096;

// Converts all of `in`, in one call (piece 0) or one call a piece of input,
// a character cut by a piece's end carried into the next; the bytes
// written, empty on failure.
std::string convert(const module_api &api, const std::string &in, std::vector<char> &buf,
                    size_t piece = 0) {
    void *cd = api.open_attr(0, nullptr);
    char *inp = const_cast<char *>(in.data());
    char *const in_end = inp + in.size();
    char *outp = buf.data();
    size_t outleft = buf.size();
    bool ok = true;
    while (ok && inp != in_end) {
        const size_t len = piece == 0 ? in.size() : std::min<size_t>(piece, in_end - inp);
        size_t inleft = len;
        const size_t ret = api.iconv(cd, &inp, &inleft, &outp, &outleft);
        ok = inleft != len && (ret != static_cast<size_t>(-1) || errno == EINVAL);
    }
    api.close(cd);
    return ok ? std::string(buf.data(), buf.size() - outleft) : std::string();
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
    module_api utf8_to_big5{}, big5_to_utf8{}, utf8_to_cp950{}, cp950_to_utf8{};
    module_api utf8_to_hkscs{}, hkscs_to_utf8{};
    if (!load(UCS2BE_BIG5_MODULE, &to_big5) || !load(BIG5_UCS2BE_MODULE, &from_big5) ||
        !load(UCS2BE_CP950_MODULE, &to_cp950) || !load(CP950_UCS2BE_MODULE, &from_cp950) ||
        !load(UTF8_BIG5_MODULE, &utf8_to_big5) || !load(BIG5_UTF8_MODULE, &big5_to_utf8) ||
        !load(UTF8_CP950_MODULE, &utf8_to_cp950) || !load(CP950_UTF8_MODULE, &cp950_to_utf8) ||
        !load(UTF8_HKSCS_MODULE, &utf8_to_hkscs) || !load(HKSCS_UTF8_MODULE, &hkscs_to_utf8)) {
        return 1;
    }
    const text_source source = load_text_source(default_catalog_dir);
    const std::string ucs2 = make_input(input_kind::real, source, INPUT_BYTES);
    std::vector<char> buf(ucs2.size() * 2 + 16);
    const std::string big5 = convert(to_big5, ucs2, buf);
    const std::string cp950 = convert(to_cp950, ucs2, buf);
    const std::string utf8 = convert(big5_to_utf8, big5, buf);
    const std::string hkscs = convert(utf8_to_hkscs, utf8, buf);
    if (big5.empty() || cp950.empty() || utf8.empty() || hkscs.empty() ||
        convert(from_big5, big5, buf).empty() || convert(from_cp950, cp950, buf).empty() ||
        convert(utf8_to_cp950, utf8, buf).empty() || convert(cp950_to_utf8, cp950, buf).empty() ||
        convert(hkscs_to_utf8, hkscs, buf).empty() ||
        convert(to_cp950, ucs2, buf, PIECE_BYTES) != cp950 ||
        convert(utf8_to_hkscs, utf8, buf, PIECE_BYTES) != hkscs) {
        std::fprintf(stderr, "icv_variants_bench: the text does not convert\n");
        return 1;
    }
    std::printf("real text: %s, %zu bytes of UCS-2BE\n", source.description.c_str(), ucs2.size());
    // Each variant's row follows the BIG5 pair's row of its direction.
    struct row {
        const char *name;
        const module_api *api;
        const std::string *in;
        int baseline; // the BIG5 pair's row, -1 for a BIG5 pair
    };
    const row rows[] = {{"UCS-2BE -> BIG5      ", &to_big5, &ucs2, -1},
                        {"UCS-2BE -> CP950     ", &to_cp950, &ucs2, 0},
                        {"BIG5 -> UCS-2BE      ", &from_big5, &big5, -1},
                        {"CP950 -> UCS-2BE     ", &from_cp950, &cp950, 2},
                        {"UTF-8 -> BIG5        ", &utf8_to_big5, &utf8, -1},
                        {"UTF-8 -> CP950       ", &utf8_to_cp950, &utf8, 4},
                        {"UTF-8 -> BIG5-HKSCS  ", &utf8_to_hkscs, &utf8, 4},
                        {"BIG5 -> UTF-8        ", &big5_to_utf8, &big5, -1},
                        {"CP950 -> UTF-8       ", &cp950_to_utf8, &cp950, 7},
                        {"BIG5-HKSCS -> UTF-8  ", &hkscs_to_utf8, &hkscs, 7}};
    // Every row in both ways, all timed side by side.
    constexpr size_t PIECES[] = {0, PIECE_BYTES};
    std::vector<std::function<void()>> jobs;
    for (size_t piece : PIECES) {
        for (const row &r : rows) {
            jobs.emplace_back([&r, &buf, piece] { convert(*r.api, *r.in, buf, piece); });
        }
    }
    const std::vector<job_timing> t = time_alternating(jobs, timing_options{});
    for (size_t p = 0; p < std::size(PIECES); ++p) {
        std::printf("\n%s\n", PIECES[p] == 0 ? "one call" : "4 KiB pieces");
        const job_timing *const times = &t[p * std::size(rows)];
        for (size_t i = 0; i < std::size(rows); ++i) {
            const double mbps = static_cast<double>(rows[i].in->size()) / times[i].median / 1e6;
            std::printf("%s  %8.1f MB/s  (spread %4.1f%%)", rows[i].name, mbps,
                        100 * times[i].spread);
            if (rows[i].baseline >= 0) {
                std::printf("  %.2fx the BIG5 pair",
                            times[rows[i].baseline].median / times[i].median);
            }
            std::printf("\n");
        }
    }
    return 0;
}
