// icv_count: converts one fixed input once through _icv_iconv, for counting
// the instructions a converted character costs, e.g.
//     valgrind --tool=callgrind --toggle-collect=_icv_iconv icv_count cjk
// and the total divided by the characters it prints. KERNEL holds the
// conversion to one of the block kernels this CPU runs (default: the best).
// With --strings it converts the benchmark's 16-character strings once each
// through _icv_iconvstr instead, for --toggle-collect=_icv_iconvstr.
#include "BIG5_exports.h"
#include "inputs.h"
#include "kernels/bulk_kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 1048576 characters, which make 2 MiB of UCS-2BE input.
constexpr size_t DEFAULT_CHARS = size_t{1} << 20;

[[noreturn]] void usage() {
    fprintf(stderr,
            "usage: icv_count KIND [CHARS [PIECE_BYTES [KERNEL]]]\n"
            "  KIND: real, cjk, ascii or lacking; CHARS default %zu; PIECE_BYTES 0\n"
            "  (default) converts in one call; KERNEL: sse2, avx2 or avx512vbmi2\n"
            "icv_count --strings [KERNEL]: the benchmark's %zu strings of %zu characters,\n"
            "  each through _icv_iconvstr\n"
            "icv_count --kernels: the kernels this CPU runs, best first\n",
            DEFAULT_CHARS, bench::STRING_COUNT, bench::STRING_CHARS);
    exit(2);
}

// Accepts a decimal number that fills the whole argument. Text without digits leaves end at the
// start, and "12k" leaves it at the "k"; both print the usage and exit.
size_t parse_size(const char *text) {
    char *end = nullptr;
    const unsigned long long value = strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        usage();
    }
    return static_cast<size_t>(value);
}

// Searches from level 0 up to the best one this CPU runs, so a kernel the CPU lacks is refused
// like an unknown name instead of being selected.
kernel_level parse_kernel(const char *name) {
    for (int level = 0; level <= static_cast<int>(kernel_best_level()); ++level) {
        if (strcmp(name, kernel_of(static_cast<kernel_level>(level)).name) == 0) {
            return static_cast<kernel_level>(level);
        }
    }
    fprintf(stderr, "icv_count: this CPU does not run a kernel named %s\n", name);
    exit(2);
}

// Each string once through _icv_iconvstr with the one-shot's default flags.
int convert_strings() {
    const bench::text_source text = bench::load_text_source(bench::default_catalog_dir);
    size_t written = 0;
    for (std::string &s : bench::short_strings(text)) {
        // Four bytes per character, twice what a two-byte BIG5 character needs.
        char out[4 * bench::STRING_CHARS];
        size_t in_len = s.size();
        size_t out_len = sizeof out;
        if (_icv_iconvstr(s.data(), &in_len, out, &out_len, 0) == static_cast<size_t>(-1)) {
            perror("_icv_iconvstr");
            return 1;
        }
        // The call reduces out_len to the space left. Sixteen two-byte characters use 32 of the 64
        // bytes, leave 32, and so add 32 to the total.
        written += sizeof out - out_len;
    }
    printf("strings: %zu of %zu characters, %zu bytes out, kernel %s (%s)\n", bench::STRING_COUNT,
           bench::STRING_CHARS, written, kernel_active().name, text.description.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--kernels") == 0) {
        // Counting down from the best level gives the promised order. The int lets the loop end by
        // passing below 0.
        for (int level = static_cast<int>(kernel_best_level()); level >= 0; --level) {
            printf("%s\n", kernel_of(static_cast<kernel_level>(level)).name);
        }
        return 0;
    }
    if (argc >= 2 && argc <= 3 && strcmp(argv[1], "--strings") == 0) {
        // The kernel is chosen before the first string is converted, so that all of them run on
        // the same one. Without an argument the limit is the best level, which excludes nothing
        // this CPU runs.
        kernel_limit(argc > 2 ? parse_kernel(argv[2]) : kernel_best_level());
        return convert_strings();
    }
    bench::input_kind kind;
    // The count is tested first, so argv[1] is read only when it exists. On success parse_kind has
    // filled in kind.
    if (argc < 2 || argc > 5 || !bench::parse_kind(argv[1], &kind)) {
        usage();
    }
    const size_t chars = argc > 2 ? parse_size(argv[2]) : DEFAULT_CHARS;
    const size_t piece = argc > 3 ? parse_size(argv[3]) : 0;
    // Set before the handle is opened and the input converted, so the whole count belongs to one
    // kernel.
    kernel_limit(argc > 4 ? parse_kernel(argv[4]) : kernel_best_level());

    const bench::text_source text = bench::load_text_source(bench::default_catalog_dir);
    std::string in = bench::make_input(kind, text, 2 * chars);
    // BIG5 needs at most two bytes for a character that took two in the input, so the input's size
    // is enough and the 64 bytes are spare.
    std::vector<char> out(in.size() + 64);

    void *cd = _icv_open_attr(0, nullptr);
    if (cd == reinterpret_cast<void *>(-1)) {
        perror("_icv_open_attr");
        return 1;
    }
    char *in_pos = in.data();
    char *out_pos = out.data();
    size_t in_left = in.size();
    size_t out_left = out.size();
    size_t replaced = 0;
    // The call advances in_pos and out_pos itself, while the loop tracks how much input is left.
    // With a piece of 4096 and 10000 bytes, the calls get 4096, 4096 and 1808 bytes.
    while (in_left != 0) {
        size_t chunk = piece == 0 ? in_left : std::min(piece, in_left);
        const size_t before = chunk;
        const size_t r = _icv_iconv(cd, &in_pos, &chunk, &out_pos, &out_left);
        if (r == static_cast<size_t>(-1)) {
            fprintf(stderr, "_icv_iconv: %s\n", strerror(errno));
            return 1;
        }
        // A successful call returns the number of characters it replaced, so the sum over the
        // pieces covers the whole input.
        replaced += r;
        // chunk now holds what the call did not consume. Subtracting just the consumed part offers
        // those bytes again in the next call.
        in_left -= before - chunk;
    }
    _icv_close(cd);
    printf("%s: %zu characters, %zu bytes in, %zu bytes out, %zu replaced, kernel %s (%s)\n",
           bench::kind_name(kind), in.size() / 2, in.size(), out.size() - out_left, replaced,
           kernel_active().name, text.description.c_str());
    return 0;
}
