// icv_utf8_count: converts one fixed input once (or REPEAT times) through a
// UTF-8 pair's compiled loop on the linked engine (or, with to-ucs2be, the
// BIG5 -> UCS-2BE pair's, whose kernel levels the module held in
// icv_decode_count cannot be held to), for counting the
// instructions a character costs, e.g.
//     valgrind --tool=callgrind --toggle-collect='*generic_iconv_with*' icv_utf8_count to-big5 real
// and the total divided by the characters it prints (valgrind's CPU has no
// AVX-512: count that level with perf stat against a REPEAT of 0). KERNEL
// holds the conversion to one of the kernel levels this CPU runs. It also
// prints the fastest run's time, a figure that a busy machine disturbs less
// than a median.
#include "UTF-8.h"
#include "icv/engine.h"
#include "inputs.h"
#include "kernels/bulk_kernel.h"
#include "pairs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const generic_pair_loop *const utf8_loops[] = {&utf8_big5::loop, &big5_utf8::loop,
                                               &big5_ucs2be::loop};
const generic_pair_list utf8_pairs = {utf8_loops, std::size(utf8_loops)};
} // namespace

namespace {

[[noreturn]] void usage() {
    fprintf(stderr, "usage: icv_utf8_count to-big5|to-utf8|to-ucs2be KIND [CHARS [PIECE [REPEAT "
                    "[KERNEL]]]]\n"
                    "  KIND: real, cjk, ascii or lacking; CHARS default 1048576; PIECE 0 (one\n"
                    "  call); REPEAT 1; KERNEL: sse2, avx2 or avx512vbmi2 (default: the best)\n");
    exit(2);
}

size_t convert(conv_state *st, const std::string &in, size_t piece, std::vector<char> &out) {
    char *o = out.data();
    size_t room = out.size();
    size_t pos = 0;
    size_t end = 0;
    while (pos < in.size()) {
        end = piece == 0 ? in.size() : std::min(in.size(), std::max(end, pos) + piece);
        char *i = const_cast<char *>(in.data() + pos);
        size_t left = end - pos;
        generic_iconv_with(utf8_pairs, st, &i, &left, &o, &room);
        pos = end - left;
    }
    return out.size() - room;
}

conv_state open_state(const encoding_desc *from, const encoding_desc *to) {
    conv_state st{};
    st.from_enc = from;
    st.to_enc = to;
    if (_generic_iconv_open(&st) != 1) {
        exit(1);
    }
    return st;
}

std::string utf8_of(const std::string &ucs2) {
    std::string out;
    for (size_t i = 0; i + 1 < ucs2.size(); i += 2) {
        unsigned char mb[4];
        const uint32_t unit =
            static_cast<unsigned char>(ucs2[i]) << 8 | static_cast<unsigned char>(ucs2[i + 1]);
        out.append(reinterpret_cast<char *>(mb), utf8_encode(unit, mb));
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        usage();
    }
    const bool to_big5 = strcmp(argv[1], "to-big5") == 0;
    const bool to_ucs2be = strcmp(argv[1], "to-ucs2be") == 0;
    if (!to_big5 && !to_ucs2be && strcmp(argv[1], "to-utf8") != 0) {
        usage();
    }
    bench::input_kind kind;
    if (!bench::parse_kind(argv[2], &kind)) {
        usage();
    }
    const size_t chars = argc > 3 ? strtoull(argv[3], nullptr, 10) : size_t{1} << 20;
    const size_t piece = argc > 4 ? strtoull(argv[4], nullptr, 10) : 0;
    const long repeat = argc > 5 ? strtol(argv[5], nullptr, 10) : 1;
    if (argc > 6) {
        const char *names[] = {"sse2", "avx2", "avx512vbmi2"};
        const auto *at = std::find_if(std::begin(names), std::end(names),
                                      [&](const char *n) { return strcmp(n, argv[6]) == 0; });
        if (at == std::end(names) || kernel_limit(static_cast<kernel_level>(at - names)) !=
                                         static_cast<kernel_level>(at - names)) {
            fprintf(stderr, "icv_utf8_count: this CPU does not run %s\n", argv[6]);
            return 2;
        }
    }
    const bench::text_source source = bench::load_text_source(bench::default_catalog_dir);
    const std::string utf8 = utf8_of(bench::make_input(kind, source, 2 * chars));
    conv_state encode = open_state(&utf8_desc, &big5_desc);
    std::vector<char> out(utf8.size() * 3 + 64);
    std::string in = utf8;
    if (!to_big5) {
        in.assign(out.data(), convert(&encode, utf8, 0, out));
    }
    conv_state st = to_big5     ? open_state(&utf8_desc, &big5_desc)
                    : to_ucs2be ? open_state(&big5_decode_desc, &ucs2be_desc)
                                : open_state(&big5_decode_desc, &utf8_desc);
    size_t written = 0;
    double best = 0;
    for (long r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        written = convert(&st, in, piece, out);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = r == 0 ? took : std::min(best, took);
    }
    printf("%zu characters, %zu bytes in, %zu bytes out, kernel %s, fastest run %.3f ns a "
           "character\n",
           chars, in.size(), written, kernel_of(kernel_active().level).name,
           best * 1e9 / static_cast<double>(chars));
    return 0;
}
