// icv_decode_count: decodes one fixed BIG5 input through BIG5%UCS-2BE.so's
// _icv_iconv, for counting the instructions a decoded character costs, e.g.
//     valgrind --tool=callgrind --toggle-collect=_icv_iconv icv_decode_count real
// and the total divided by the characters it prints. REPEAT converts the
// same input that many times, for perf stat.
#include "big5_text.h"
#include "module_api.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t DEFAULT_BYTES = size_t{1} << 21;

[[noreturn]] void usage() {
    fprintf(stderr,
            "usage: icv_decode_count KIND [BYTES [PIECE_BYTES [REPEAT]]]\n"
            "  KIND: real, cjk or ascii; BYTES of BIG5, default %zu; PIECE_BYTES 0\n"
            "  (default) converts in one call; REPEAT default 1\n",
            DEFAULT_BYTES);
    exit(2);
}

// Accepts a decimal number that fills the whole argument. Empty text leaves end at the start, and
// "12k" leaves it on the "k"; both go to usage(), which doesn't return.
size_t parse_size(const char *text) {
    char *end = nullptr;
    const unsigned long long value = strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        usage();
    }
    return static_cast<size_t>(value);
}

// Decodes `in` in pieces of `piece` bytes (0: one call); the characters written.
size_t decode(const bench::module_api &api, void *cd, const std::string &in, size_t piece,
              std::vector<char> &out) {
    char *in_pos = const_cast<char *>(in.data());
    char *out_pos = out.data();
    size_t in_left = in.size();
    size_t out_left = out.size();
    size_t end = 0;
    while (in_left != 0) {
        const size_t pos = in.size() - in_left;
        // Window ends advance from the previous end, not from where decoding stopped. With pieces
        // of 4096 and a pair split at the first end, pos is 4095 and the next end is 8192, so the
        // leftover byte joins a chunk of 4097. This also guarantees progress with pieces of one
        // byte, where the first window may consume nothing.
        end = piece == 0 ? in.size() : std::min(in.size(), std::max(end, pos) + piece);
        size_t chunk = end - pos;
        const size_t before = chunk;
        // EINVAL means a character cut by the window's end and is accepted until the window
        // reaches the end of the input.
        if (api.iconv(cd, &in_pos, &chunk, &out_pos, &out_left) == static_cast<size_t>(-1) &&
            (errno != EINVAL || end == in.size())) {
            fprintf(stderr, "_icv_iconv: %s\n", strerror(errno));
            exit(1);
        }
        // The call lowered chunk to the unread bytes, so the difference is what it consumed.
        in_left -= before - chunk;
    }
    // Each UCS-2 character takes two bytes of output.
    return (out.size() - out_left) / 2;
}

} // namespace

int main(int argc, char **argv) {
    bench::input_kind kind;
    if (argc < 2 || argc > 5 || !bench::parse_kind(argv[1], &kind) ||
        kind == bench::input_kind::lacking) {
        usage();
    }
    const size_t bytes = argc > 2 ? parse_size(argv[2]) : DEFAULT_BYTES;
    const size_t piece = argc > 3 ? parse_size(argv[3]) : 0;
    const size_t repeat = argc > 4 ? parse_size(argv[4]) : 1;

    bench::module_api api{};
    std::string error;
    if (!bench::load_module(DECODE_MODULE, &api, &error)) {
        fprintf(stderr, "%s: %s\n", DECODE_MODULE, error.c_str());
        return 1;
    }
    const bench::text_source text = bench::load_text_source(bench::default_catalog_dir);
    const std::string in = bench::big5_input(kind, text, bytes);
    // Two output bytes per input byte covers pure ASCII, the case that grows most.
    std::vector<char> out(2 * in.size() + 16);
    void *cd = api.open_attr(0, nullptr);
    if (cd == ICV_MODULE_OPEN_FAILED) {
        perror("_icv_open_attr");
        return 1;
    }
    size_t chars = 0;
    for (size_t i = 0; i < repeat; ++i) {
        // Passes share one handle and overwrite the same buffer. The count is that of the last
        // pass, not a sum, and a repeat of 0 leaves it at 0.
        chars = decode(api, cd, in, piece, out);
    }
    api.close(cd);
    printf("%s: %zu bytes in, %zu characters, %zu times (%s)\n", bench::kind_name(kind), in.size(),
           chars, repeat, text.description.c_str());
    return 0;
}
