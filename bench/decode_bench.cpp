// icv_decode_bench: decoding BIG5 to UCS-2BE with the module BIG5%UCS-2BE.so
// side by side with glibc iconv, ICU and memcpy on the same input bytes. The
// inputs are the benchmark's real, CJK and ASCII texts, encoded as BIG5 by
// the forward module. Every converter's output is compared with the
// module's before anything is timed; the figures are medians of samples
// taken in turns.
#include "big5_text.h"
#include "inputs.h"
#include "module_api.h"
#include "peers.h"
#include "piece_runs.h"
#include "timing.h"

#include "BIG5_exports.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr size_t KIB = 1024;
constexpr size_t MIB = 1024 * KIB;
// BIG5 mixes one-byte and two-byte characters, so a piece of this size can end between the two
// bytes of a character. The converters below have to carry that lead byte over.
constexpr size_t PIECE = 4 * KIB;
// The error return shared by iconv(3) and _icv_iconv; errno then holds the reason.
constexpr size_t FAILED = static_cast<size_t>(-1);

// Opens one handle that serves all calls of the runner. The lambda keeps the raw cd, while the
// shared_ptr in the runner closes it when the last copy goes, so convert must not outlive the
// runner it belongs to.
runner module_decoder(const module_api &api) {
    void *cd = api.open_attr(0, nullptr);
    if (cd == ICV_MODULE_OPEN_FAILED) {
        fatal(std::string("_icv_open_attr: ") + strerror(errno));
    }
    runner d{"_icv_iconv", {}, std::shared_ptr<void>(cd, api.close)};
    d.convert = [api, cd](const std::string &in, size_t piece, char *out) {
        char *o = out;
        // A BIG5 character of one or two bytes becomes one two-byte code unit, so twice the input
        // is the most that can be written. ASCII reaches that limit. The buffers in main are sized
        // by the same formula.
        size_t room = in.size() * 2 + 16;
        for_each_window(in, piece, [&](size_t pos, size_t end, bool last) {
            char *p = const_cast<char *>(in.data() + pos);
            size_t left = end - pos;
            // EINVAL reports a character cut off by the end of the window. That is expected
            // between pieces, but in the last window no more bytes follow to complete it, so there
            // it is fatal.
            if (api.iconv(cd, &p, &left, &o, &room) == FAILED && (errno != EINVAL || last)) {
                fatal(std::string("_icv_iconv: ") + strerror(errno));
            }
            // The position of the first byte not consumed. If a window from 0 to 4096 ends in a
            // lead byte, left is 1 and the result is 4095.
            return end - left;
        });
        return static_cast<size_t>(o - out);
    };
    return d;
}

// glibc iconv from BIG5 to UCS-2BE. A byte it stops at with EILSEQ is
// written as "?" and skipped, as the module's substitution would.
runner glibc_decoder() {
    iconv_t cd = iconv_open("UCS-2BE", "BIG5");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        fatal(std::string("glibc iconv_open(\"UCS-2BE\", \"BIG5\"): ") + strerror(errno));
    }
    // The deleter ties iconv_close to the last copy of the runner, in the same way as the module's
    // handle.
    runner d{"glibc BIG5", {}, {cd, [](void *p) { iconv_close(static_cast<iconv_t>(p)); }}};
    d.convert = [cd](const std::string &in, size_t piece, char *out) {
        char *o = out;
        size_t room = in.size() * 2 + 16;
        for_each_window(in, piece, [&](size_t pos, size_t end, bool last) {
            char *p = const_cast<char *>(in.data() + pos);
            size_t left = end - pos;
            // iconv moves p, left, o and room up to the place where it stops, so after a
            // substitution the loop simply resumes behind the skipped byte. A window without
            // errors takes one call.
            while (left != 0 && iconv(cd, &p, &left, &o, &room) == FAILED) {
                // A character split by the window's end is no error here: left stays at 1 and the
                // lead byte is handed back through the returned position.
                if (errno == EINVAL && !last) {
                    break;
                }
                // EINVAL gets past this test in the last window, where a lone lead byte is
                // replaced like an invalid one. Other errors, such as a full output buffer, end
                // the program.
                if (errno != EILSEQ && errno != EINVAL) {
                    fatal(std::string("glibc iconv: ") + strerror(errno));
                }
                *o++ = 0;
                *o++ = '?';
                // The two bytes written by hand count against the same room that iconv uses. One
                // skipped input byte costs two output bytes, so the bound of twice the input still
                // holds.
                room -= 2;
                ++p;
                --left;
            }
            return end - left;
        });
        return static_cast<size_t>(o - out);
    };
    return d;
}

// ICU: ucnv_convertEx from a "big5" converter through a pivot buffer to UTF-16BE.
runner icu_decoder() {
    // The runner shares ownership of the pair, and the lambda works through a plain pointer into
    // it. The converters and the pivot buffer are therefore reused from one run to the next.
    auto pair = std::make_shared<icu_pair>("big5", "UTF-16BE");
    runner d{"ICU big5", {}, pair};
    d.convert = [p = pair.get()](const std::string &in, size_t piece, char *out) {
        char *o = out;
        const char *pos = in.data();
        const char *const end = in.data() + in.size();
        // No window helper is needed, because ICU keeps a split character in the converter between
        // calls. The body runs once even for empty input, which then gets its reset and flush in
        // the same call.
        do {
            const char *chunk_end = piece == 0 ? end : std::min(end, pos + piece);
            UErrorCode err = U_ZERO_ERROR;
            // The reset argument is true on the first chunk, which clears what an earlier run left
            // in the converters and the pivot. The flush argument is true on the last chunk, so
            // that ICU treats a character still incomplete there as the end of the text.
            ucnv_convertEx(p->to, p->from, &o, out + in.size() * 2 + 16, &pos, chunk_end, p->pivot,
                           &p->pivot_source, &p->pivot_target, p->pivot + icu_pair::PIVOT_UCHARS,
                           pos == in.data(), chunk_end == end, &err);
            if (U_FAILURE(err)) {
                fatal(std::string("ucnv_convertEx: ") + u_errorName(err));
            }
        } while (pos != end);
        return static_cast<size_t>(o - out);
    };
    return d;
}

// A yardstick for moving the input bytes alone. It returns the input's size, not twice that, so
// its output cannot be compared with the decoders' and main leaves it out of the check.
runner memcpy_decoder() {
    runner d{"memcpy", {}, {}};
    d.convert = [](const std::string &in, size_t piece, char *out) {
        // For empty input the step is 0, but the loop below then never starts.
        const size_t step = piece == 0 ? in.size() : piece;
        for (size_t pos = 0; pos < in.size(); pos += step) {
            memcpy(out + pos, in.data() + pos, std::min(step, in.size() - pos));
        }
        return in.size();
    };
    return d;
}

// The defaults hold for each option not named on the command line.
struct options {
    timing_options timing;
    std::string catalog_dir = default_catalog_dir;
    std::string module_path = DECODE_MODULE;
    std::string compare_path; // another built module timed beside it, or empty
};

// Arguments have the form --key=value, and a later one overrides an earlier one. An unknown key
// prints the usage and ends with status 2, --help with status 0.
options parse_options(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        // Without "=" eq is npos, so the key is the whole argument and the value is empty. A bare
        // --rounds thus reads as 0 and is raised to 1.
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (key == "--rounds") {
            o.timing.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--min-sample-ms") {
            // Milliseconds become seconds: 5 gives 0.005, and a negative number is raised to 0.
            o.timing.min_sample_seconds = std::max(0, std::atoi(value.c_str())) / 1000.0;
        } else if (key == "--catalogs") {
            o.catalog_dir = value;
        } else if (key == "--module") {
            o.module_path = value;
        } else if (key == "--compare") {
            o.compare_path = value;
        } else {
            printf("usage: icv_decode_bench [--rounds=N] [--min-sample-ms=MS] [--catalogs=DIR]\n"
                   "                        [--module=PATH] [--compare=PATH]\n"
                   "  --module: the BIG5%%UCS-2BE.so to load (default %s)\n"
                   "  --compare: another built BIG5%%UCS-2BE.so timed beside it in the same run\n",
                   DECODE_MODULE);
            exit(key == "--help" ? 0 : 2);
        }
    }
    return o;
}

// How many output bytes of `got` differ from the module's output `want`.
size_t differing_units(const std::string &want, const std::string &got) {
    size_t diff = want.size() > got.size() ? want.size() - got.size() : got.size() - want.size();
    // Walks the common length two bytes at a time, the size of one UCS-2BE code unit. The test on
    // i + 1 keeps an odd last byte from being read as a unit.
    for (size_t i = 0; i + 1 < std::min(want.size(), got.size()); i += 2) {
        diff += want.compare(i, 2, got, i, 2) != 0;
    }
    return diff;
}

} // namespace

int main(int argc, char **argv) {
    const options opt = parse_options(argc, argv);
    module_api api{};
    std::string error;
    if (!load_module(opt.module_path, &api, &error)) {
        fatal(opt.module_path + ": " + error);
    }
    const text_source source = load_text_source(opt.catalog_dir);
    printf("module:   %s\ntext:     %s\npeers:    %s\n", opt.module_path.c_str(),
           source.description.c_str(), peer_versions().c_str());
    printf("MB/s counts 10^6 BIG5 input bytes a second; in brackets the module's speed over "
           "the peer's.\n\n");
    // The order of this vector matters. The module at index 0 is the reference for outputs and
    // speeds, a compared module comes next, and memcpy must stay last, since the table's columns
    // and the output check rely on these places.
    std::vector<runner> decoders = {module_decoder(api)};
    if (!opt.compare_path.empty()) {
        module_api compared{};
        if (!load_module(opt.compare_path, &compared, &error)) {
            fatal(opt.compare_path + ": " + error);
        }
        printf("compared: %s\n", opt.compare_path.c_str());
        decoders.push_back(module_decoder(compared));
        // Without a new name both modules would be reported as _icv_iconv.
        decoders.back().name = "compared _icv_iconv";
    }
    for (runner d : {glibc_decoder(), icu_decoder(), memcpy_decoder()}) {
        decoders.push_back(d);
    }
    printf("| input | size | calls | `_icv_iconv` MB/s |%s glibc BIG5 | ICU big5 | memcpy |\n"
           "|---|---|---|--:|%s--:|--:|--:|\n",
           opt.compare_path.empty() ? "" : " compared |", opt.compare_path.empty() ? "" : "--:|");
    const input_kind kinds[] = {input_kind::real, input_kind::cjk, input_kind::ascii};
    for (input_kind kind : kinds) {
        const std::string big4m = big5_input(kind, source, 4 * MIB);
        // Takes just the length from the 4 KiB input; the bytes are the ones big4m begins with.
        const std::string big4k = big4m.substr(0, big5_input(kind, source, 4 * KIB).size());
        const struct {
            const std::string *in;
            const char *size;
            size_t piece;
            const char *calls;
        } cases[] = {{&big4k, "4 KiB", 0, "1 call"},
                     {&big4m, "4 MiB", 0, "1 call"},
                     {&big4m, "4 MiB", PIECE, "4 KiB pieces"}};
        for (const auto &c : cases) {
            // One output buffer per decoder, allocated before the timing and large enough for the
            // limit each converter assumes.
            std::vector<std::vector<char>> bufs(decoders.size(),
                                                std::vector<char>(c.in->size() * 2 + 16));
            std::vector<std::function<void()>> jobs;
            std::vector<std::string> outputs;
            for (size_t i = 0; i < decoders.size(); ++i) {
                const size_t n = decoders[i].convert(*c.in, c.piece, bufs[i].data());
                outputs.emplace_back(bufs[i].data(), n);
                // i is captured by value because it changes with the loop. The rest is captured by
                // reference and stays alive until the timing below has finished.
                jobs.push_back([&, i] { decoders[i].convert(*c.in, c.piece, bufs[i].data()); });
            }
            // Skips index 0, the reference itself, and the last entry, memcpy. A difference is
            // reported on stderr and the run goes on.
            for (size_t i = 1; i + 1 < decoders.size(); ++i) {
                if (const size_t diff = differing_units(outputs[0], outputs[i])) {
                    fprintf(stderr, "%s %s %s: %s differs from the module in %zu code units\n",
                            kind_name(kind), c.size, c.calls, decoders[i].name.c_str(), diff);
                }
            }
            // The jobs were added in the order of decoders, so t[i] belongs to decoders[i].
            const std::vector<job_timing> t = time_alternating(jobs, opt.timing);
            // Input bytes are counted, not output. 4194304 bytes are 4.194304 MB, and a median of
            // 0.002 s then gives about 2097 MB/s.
            const double mb = static_cast<double>(c.in->size()) / 1e6;
            const double module_speed = mb / t[0].median;
            printf("| %s | %s | %s | %.1f |", kind_name(kind), c.size, c.calls, module_speed);
            for (size_t i = 1; i < decoders.size(); ++i) {
                const double speed = mb / t[i].median;
                // A ratio above 1 means the module is faster: 2000 MB/s against a peer's 500
                // prints ×4.00.
                printf(" %.1f (×%.2f) |", speed, module_speed / speed);
            }
            printf("\n");
            // Shows the row at once, even when stdout is a pipe, instead of after the remaining
            // timings.
            fflush(stdout);
        }
    }
    return 0;
}
