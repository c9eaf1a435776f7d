// icv_bench: the module's conversion speed side by side with glibc iconv, ICU
// and memcpy on the same input bytes. Every converter's output is checked
// against the module's before anything is timed; the figures are medians of
// samples taken in turns.
#include "handles.h"
#include "inputs.h"
#include "kernels.h"
#include "module_api.h"
#include "peers.h"
#include "timing.h"
#include "verify.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace bench;

constexpr size_t KIB = 1024;
constexpr size_t MIB = 1024 * KIB;
// Serves both as the length of the small inputs and as the chunk length for piecewise conversion.
// It is even, so a two-byte UCS-2 character is not split between pieces, and it divides 4 MiB into
// exactly 1024 slices with nothing left over.
constexpr size_t PIECE = 4 * KIB;
// print_summary and print_goals pick the module's rows by equality with this string, so a renamed
// converter such as "compared _icv_iconv" stays out of both.
constexpr const char *MODULE = "_icv_iconv";
// Matched as a prefix in print_string_goals, so names with something appended still count, while
// "compared _icv_iconvstr" does not.
constexpr const char *MODULE_STR = "_icv_iconvstr";

// The initialisers describe a full run; parse_options overwrites just the fields named on the
// command line.
struct options {
    timing_options timing;
    std::string catalog_dir = default_catalog_dir;
    std::string module_path;  // empty: the linked engine
    std::string compare_path; // another built module timed beside it, or empty
    std::vector<input_kind> kinds{std::begin(all_kinds), std::end(all_kinds)};
    std::vector<kernel_level> kernels = parse_kernels("all");
    bool strings = true;
};

// One line of the result table.
struct row {
    // Labels for printing that double as keys: find_row matches peers on input, size and calls,
    // and the goal tables compare name, size and kernel text. A change of wording in one place has
    // to be made in the others too.
    std::string input, size, calls, name, kernel;
    // module_ratio is this converter's time over the module's, so 3 means the module is three
    // times faster. memcpy_ratio is turned round, memcpy's time over this one's, so 0.25 means a
    // quarter of copying speed. spread is a fraction, scaled to percent when printed.
    double mb_per_s = 0, ns_per_char = 0, spread = 0, module_ratio = 0, memcpy_ratio = 0;
};

void usage() {
    printf("usage: icv_bench [--rounds=N] [--min-sample-ms=MS] [--inputs=KIND,...] [--no-strings]\n"
           "                 [--kernels=all|best|NAME,...] [--catalogs=DIR] [--module=PATH]\n"
           "  KIND: real, cjk, ascii, lacking (default: all)\n"
           "  --kernels: the block kernels to time the linked engine with (default all;\n"
           "             this CPU runs %s)\n"
           "  --catalogs: directory of zh_TW .mo files (default %s)\n"
           "  --compare: another built UCS-2BE%%BIG5.so (an earlier commit's, say) timed\n"
           "            beside the module in the same run, with its own kernel choice\n"
           "  --module: a built UCS-2BE%%BIG5.so to load instead of the linked engine; it\n"
           "            chooses its kernel itself\n",
           supported_kernel_names().c_str(), default_catalog_dir);
}

// Splits on commas and keeps order and duplicates. An empty item is an error, so both an empty
// list and "real," end in fatal.
std::vector<input_kind> parse_kinds(const std::string &list) {
    std::vector<input_kind> kinds;
    size_t start = 0;
    // The test is <= so that an empty item at the very end is still looked at. For "real,cjk"
    // start goes 0, 5, 9, and 9 is past the size of 8.
    while (start <= list.size()) {
        // Without a further comma find gives npos, and the minimum turns that into the end of the
        // list.
        const size_t end = std::min(list.find(',', start), list.size());
        input_kind kind;
        if (!parse_kind(list.substr(start, end - start), &kind)) {
            fatal("unknown input kind in \"" + list + "\"");
        }
        kinds.push_back(kind);
        start = end + 1;
    }
    return kinds;
}

// std::stoi throws one exception for text that starts with no number and another for a value
// outside int; both derive from std::exception and end in the same message.
int parse_count(const std::string &value) {
    try {
        return std::stoi(value);
    } catch (const std::exception &) {
        fatal("not a number: \"" + value + "\"");
    }
}

// Arguments are read left to right, so a repeated option takes its last value.
options parse_options(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        // When there is no '=', eq is npos and the key is the whole argument, which is how
        // --no-strings and --help match.
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (key == "--rounds") {
            // At least one round, since the medians need a sample.
            o.timing.rounds = std::max(1, parse_count(value));
        } else if (key == "--min-sample-ms") {
            // Milliseconds become seconds, 250 giving 0.25; a negative figure counts as 0.
            o.timing.min_sample_seconds = std::max(0, parse_count(value)) / 1000.0;
        } else if (key == "--inputs") {
            o.kinds = parse_kinds(value);
        } else if (key == "--kernels") {
            o.kernels = parse_kernels(value);
            // An empty list would leave converters_for without an entry for the linked engine, and
            // verify and time_case take the first entry as the module.
            if (o.kernels.empty()) {
                fatal("this CPU runs none of the kernels \"" + value + "\"");
            }
        } else if (key == "--no-strings") {
            o.strings = false;
        } else if (key == "--catalogs") {
            o.catalog_dir = value;
        } else if (key == "--module") {
            o.module_path = value;
        } else if (key == "--compare") {
            o.compare_path = value;
        } else {
            // Reached by --help and by unknown arguments alike; only the exit status tells them
            // apart.
            usage();
            exit(key == "--help" ? 0 : 2);
        }
    }
    return o;
}

std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the blank after it, so "model name : X" gives "X".
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown CPU";
}

void print_machine(const options &o, const text_source &text) {
#if defined(__clang__)
    const char *compiler = "clang " __clang_version__;
#else
    const char *compiler = "g++ " __VERSION__;
#endif
    printf("machine:  %s, %u logical cores\n", cpu_model().c_str(),
           std::thread::hardware_concurrency());
    printf("build:    %s, %s\n", compiler, ICV_BENCH_BUILD);
    // Only the first seven characters are compared, so flags may follow the build type;
    // "RelWithDebInfo" already differs at the fourth one and brings up the warning.
    if (strncmp(ICV_BENCH_BUILD, "Release", 7) != 0) {
        printf("warning:  not a Release build; configure with -DCMAKE_BUILD_TYPE=Release\n");
    }
    printf("peers:    %s\n", peer_versions().c_str());
    printf("module:   %s\n",
           o.module_path.empty() ? "the linked static engine" : o.module_path.c_str());
    if (!o.compare_path.empty()) {
        printf("compared: %s\n", o.compare_path.c_str());
    }
    printf("kernels:  %s (this CPU runs %s)\n",
           o.module_path.empty() ? "the linked engine held to each kernel timed"
                                 : "the loaded module's own choice",
           supported_kernel_names().c_str());
    printf("text:     %s\n", text.description.c_str());
    printf("timing:   median of %d samples of at least %.1f ms per converter, taken in turns\n\n",
           o.timing.rounds, o.timing.min_sample_seconds * 1000);
}

// Integer division drops any remainder, so the label is exact for whole multiples only: 4096 gives
// "4 KiB" and 4194304 gives "4 MiB". print_goals selects rows by this text.
std::string size_label(size_t bytes) {
    return bytes >= MIB ? std::to_string(bytes / MIB) + " MiB"
                        : std::to_string(bytes / KIB) + " KiB";
}

// The module first (each kernel timed, the best first), then the module
// compared with it, memcpy last.
std::vector<converter> converters_for(input_kind kind, const module_api &api,
                                      const module_api *compared, const options &o) {
    // The order is a contract: verify takes the first entry as the reference, and time_case takes
    // the first and last medians as the module's and memcpy's. New converters belong in between.
    std::vector<converter> cs;
    // Gives a label such as "avx2 (its own)". goal_for looks for the kernel name at the start of
    // the label, so the suffix does not cost the row its goal.
    const std::string own_choice = std::string(kernel_of(kernel_best_level()).name) + " (its own)";
    if (o.module_path.empty()) {
        // One entry for each requested kernel, so the linked engine can fill several rows per
        // case; all of them are measured against the first.
        for (kernel_level level : o.kernels) {
            cs.push_back(held_to_kernel(module_converter(api), level));
        }
    } else {
        // Its own choice, which is the best kernel this CPU runs.
        converter c = module_converter(api);
        c.kernel = own_choice;
        cs.push_back(c);
    }
    if (compared != nullptr) {
        converter c = module_converter(*compared);
        c.name = "compared _icv_iconv";
        // A label only: nothing here holds the compared module to a kernel.
        c.kernel = own_choice;
        cs.push_back(c);
    }
    cs.push_back(glibc_converter("BIG5"));
    if (kind == input_kind::lacking) {
        // For the other kinds this peer has no row, so find_row returns null and print_summary
        // shows a dash.
        cs.push_back(glibc_converter("BIG5//TRANSLIT"));
    }
    cs.push_back(icu_converter());
    cs.push_back(memcpy_converter());
    return cs;
}

// The outputs agree with the module's, in one call and in pieces.
void verify(input_kind kind, const std::string &in, const std::vector<converter> &cs) {
    const std::string label = kind_name(kind);
    conversion module_result;
    // The reference for every comparison below: the first converter's output with the whole input
    // in one call.
    const std::string module_out = convert_all(cs[0], in, 0, &module_result);
    printf("%-10s %zu characters, %zu replaced by the module (%.3f%%)\n", label.c_str(),
           in.size() / 2, module_result.replaced,
           100.0 * static_cast<double>(module_result.replaced) /
               static_cast<double>(in.size() / 2));
    for (const converter &c : cs) {
        // A copy leaves UCS-2BE bytes, which cannot equal BIG5 output.
        if (c.name == "memcpy") {
            continue;
        }
        conversion r;
        const std::string whole = convert_all(c, in, 0, &r);
        // Run for the module as well. A difference shows state carried wrongly from one call to
        // the next; it is reported, and the run goes on.
        if (convert_all(c, in, PIECE) != whole) {
            printf("warning: %s: %s writes other bytes in %zu-byte pieces\n", label.c_str(),
                   c.name.c_str(), PIECE);
        }
        // Compares addresses, not names, so only the reference itself is left out; further kernels
        // of the same module are still checked against it.
        if (&c != &cs[0]) {
            const bool same = check_same_output(label, in, cs[0], module_out, c, whole);
            printf("%-10s %s%s%s: %s", "", c.name.c_str(), c.kernel == "–" ? "" : " ",
                   c.kernel == "–" ? "" : c.kernel.c_str(),
                   same ? "same output" : "output differs");
            if (c.counts_replaced) {
                printf(", %zu replaced", r.replaced);
            }
            printf("\n");
        }
    }
}

// Each run of a converter takes the next of `inputs` (all of one size), in
// turn: a small input repeated would let the branch predictor learn it.
std::vector<row> time_case(input_kind kind, const std::vector<std::string> &inputs, size_t piece,
                           const std::vector<converter> &cs, const timing_options &timing) {
    const std::string &in = inputs.front();
    // Eight output bytes for each two-byte character plus 64 spare, so a 4 KiB input gets 16448
    // bytes. All jobs write to this one buffer, which works because the contents are not read and
    // the jobs do not run at once.
    std::string out(in.size() * 4 + 64, '\0');
    std::vector<std::function<void()>> jobs;
    for (const converter &c : cs) {
        // Each job owns its counter, so every converter walks the inputs in the same order however
        // the samples are interleaved. The captured references need cs, inputs and out to outlive
        // the jobs, so the timing has to finish inside this function.
        jobs.push_back([&c, &inputs, &out, piece, next = size_t{0}]() mutable {
            c.convert(inputs[next], piece, out.data(), out.size());
            // Wraps to 0 after the last input; with a single input it stays at 0.
            next = next + 1 == inputs.size() ? 0 : next + 1;
        });
    }
    const std::vector<job_timing> t = time_alternating(jobs, timing);
    const double chars = static_cast<double>(in.size() / 2);
    // Relies on converters_for putting the module first and memcpy last.
    const double module_time = t.front().median;
    const double memcpy_time = t.back().median;
    std::vector<row> rows;
    for (size_t i = 0; i < cs.size(); ++i) {
        row r;
        r.input = kind_name(kind);
        r.size = size_label(in.size());
        r.calls = piece == 0 ? "1 call" : size_label(piece) + " pieces";
        r.name = cs[i].name;
        r.kernel = cs[i].kernel;
        // Medians are seconds per run. 4 MiB in 1 ms is 4194304 / 0.001 / 1e6 = 4194.3 MB/s, and
        // its 2097152 characters then cost 0.48 ns each.
        r.mb_per_s = static_cast<double>(in.size()) / t[i].median / 1e6;
        r.ns_per_char = t[i].median / chars * 1e9;
        r.spread = t[i].spread;
        // Exactly 1 for the first module entry; a slower kernel further down shows above 1.
        r.module_ratio = t[i].median / module_time;
        r.memcpy_ratio = memcpy_time / t[i].median;
        rows.push_back(r);
    }
    return rows;
}

std::vector<string_converter> string_converters(const module_api &api, const module_api *compared,
                                                const std::vector<plugin_variant> &variants) {
    std::vector<string_converter> cs;
    // First again, because time_strings checks the outputs and forms the ratios against entry 0.
    cs.push_back(module_iconvstr(api));
    if (compared != nullptr) {
        cs.push_back(module_iconvstr(*compared));
        cs.back().name = "compared _icv_iconvstr";
    }
    for (const plugin_variant &v : variants) {
        cs.push_back(variant_iconvstr(v));
    }
    cs.push_back(module_reused_handle(api));
    cs.push_back(glibc_one_shot());
    cs.push_back(glibc_reused_handle());
    cs.push_back(icu_one_shot());
    string_converter copy;
    copy.name = "memcpy";
    copy.convert = [](const char *in, size_t len, char *out, size_t) {
        memcpy(out, in, len);
        // Tells the compiler that the memory behind out is used. Nothing reads the copy, so
        // without this the memcpy could be optimised away and the baseline would time nothing.
        __asm__ __volatile__("" : : "r"(out) : "memory");
        return len;
    };
    // Last, where time_strings expects the copy both when it skips it in the check and when it
    // takes the baseline.
    cs.push_back(copy);
    return cs;
}

std::vector<row> time_strings(const text_source &text, const module_api &api,
                              const module_api *compared,
                              const std::vector<plugin_variant> &variants,
                              const timing_options &timing) {
    const std::vector<std::string> strings = short_strings(text);
    const std::vector<string_converter> cs = string_converters(api, compared, variants);
    // Eight bytes per character, 128 for a string of 16.
    char out[4 * 2 * STRING_CHARS];
    // Leaves out entry 0, the reference, and the last entry, memcpy, whose output is not BIG5.
    for (size_t i = 1; i + 1 < cs.size(); ++i) {
        for (const std::string &s : strings) {
            char expected[sizeof out];
            const size_t a = cs[0].convert(s.data(), s.size(), expected, sizeof expected);
            const size_t b = cs[i].convert(s.data(), s.size(), out, sizeof out);
            // Lengths are compared first, so memcmp runs only over bytes both sides wrote. One
            // warning per converter is enough, hence the break.
            if (a != b || memcmp(expected, out, a) != 0) {
                printf("warning: 16-character strings: %s and %s differ\n", cs[0].name.c_str(),
                       cs[i].name.c_str());
                break;
            }
        }
    }
    std::vector<std::function<void()>> jobs;
    for (const string_converter &c : cs) {
        // One run of a job converts the whole set of strings, so its time is the sum over
        // STRING_COUNT conversions and is divided by that below.
        jobs.push_back([&c, &strings, &out] {
            for (const std::string &s : strings) {
                c.convert(s.data(), s.size(), out, sizeof out);
            }
        });
    }
    const std::vector<job_timing> t = time_alternating(jobs, timing);
    std::vector<row> rows;
    for (size_t i = 0; i < cs.size(); ++i) {
        const double per_string = t[i].median / STRING_COUNT;
        row r;
        // Differs from every kind_name, so find_row and goal_for do not mix these rows with the
        // large inputs.
        r.input = "real, 16 chars";
        r.size = std::to_string(2 * STRING_CHARS) + " B";
        r.calls = "1 string";
        r.name = cs[i].name;
        // A string is 2 * STRING_CHARS bytes. At 40 ns for 16 characters that is 32 bytes / 40 ns
        // = 800 MB/s, and 2.5 ns per character.
        r.mb_per_s = 2.0 * STRING_CHARS / per_string / 1e6;
        r.ns_per_char = per_string / STRING_CHARS * 1e9;
        r.spread = t[i].spread;
        r.module_ratio = t[i].median / t.front().median;
        r.memcpy_ratio = t.back().median / t[i].median;
        // kernel_active tells of the linked engine, so main sets the limit before calling this.
        // Names without the "_icv_" prefix, the compared module's among them, get a dash.
        r.kernel = r.name.rfind("_icv_", 0) == 0 ? kernel_active().name : "–";
        rows.push_back(r);
    }
    return rows;
}

void print_table(const std::vector<row> &rows) {
    printf(
        "\nMB/s: 10^6 input bytes a second; ns/char: per input character; spread: interquartile\n"
        "range over the median; module ÷ this: how many times faster the module is (%s, or\n"
        "%s for the strings); this ÷ memcpy: the converter's speed as a share of a copy.\n\n",
        MODULE, MODULE_STR);
    printf(
        "| input | size | calls | converter | kernel | MB/s | ns/char | spread | module ÷ this | "
        "this ÷ memcpy |\n");
    printf("|---|---|---|---|---|--:|--:|--:|--:|--:|\n");
    for (const row &r : rows) {
        printf("| %s | %s | %s | %s | %s | %.1f | %.2f | %.0f%% | %.2f | %.3f |\n", r.input.c_str(),
               r.size.c_str(), r.calls.c_str(), r.name.c_str(), r.kernel.c_str(), r.mb_per_s,
               r.ns_per_char, 100 * r.spread, r.module_ratio, r.memcpy_ratio);
    }
}

// Declared ahead because print_summary comes before the definition.
const row *find_row(const std::vector<row> &rows, const row &like, const std::string &name);

// One line per input, size and calls: the module's figures and every peer's
// throughput with the module's speed as a multiple of it.
void print_summary(const std::vector<row> &rows) {
    // Looked up by exact name, so these have to equal the names the converters carry. The
    // separator row below has a fixed ten columns, six for the module and one for each name here;
    // a longer list needs a longer separator.
    static const char *const peers[] = {"glibc BIG5", "glibc BIG5//TRANSLIT", "ICU big5", "memcpy"};
    printf("\nSummary: MB/s, and in brackets the module's throughput over the converter's\n\n");
    printf("| input | size | calls | kernel | %s MB/s | ns/char |", MODULE);
    for (const char *p : peers) {
        printf(" %s |", p);
    }
    printf("\n|---|---|---|---|--:|--:|--:|--:|--:|--:|\n");
    for (const row &r : rows) {
        // With several kernels timed, each gets its own line. The string rows carry other names
        // and drop out here.
        if (r.name != MODULE) {
            continue;
        }
        printf("| %s | %s | %s | %s | %.1f | %.2f |", r.input.c_str(), r.size.c_str(),
               r.calls.c_str(), r.kernel.c_str(), r.mb_per_s, r.ns_per_char);
        for (const char *p : peers) {
            const row *peer = find_row(rows, r, p);
            if (peer == nullptr) {
                printf(" – |");
            } else {
                // With the module at 2000 MB/s and the peer at 500 this prints "500.0 (×4.00)".
                printf(" %.1f (×%.2f) |", peer->mb_per_s, r.mb_per_s / peer->mb_per_s);
            }
        }
        printf("\n");
    }
}

// Returns the first match, or null if the peer was not timed for this case. The kernel is not part
// of the key, as peers have none to match. The pointer leads into rows and lasts only while that
// vector is unchanged.
const row *find_row(const std::vector<row> &rows, const row &like, const std::string &name) {
    for (const row &r : rows) {
        if (r.input == like.input && r.size == like.size && r.calls == like.calls &&
            r.name == name) {
            return &r;
        }
    }
    return nullptr;
}

// The goals at 4 MiB: the module's throughput over the faster of glibc and
// ICU, and on ASCII also over memcpy of the same bytes. They hold for the
// kernel the module chooses; of the lower ones only the SSE2 kernel has one,
// on the real text. 0: no goal.
double goal_for(const row &r) {
    // An exact match, so "sse2 (its own)" does not count as the held sse2 kernel and falls under
    // the chosen kernel's goal instead.
    const bool sse2 = r.kernel == kernel_of(kernel_level::sse2).name;
    const bool chosen = r.kernel.rfind(kernel_of(kernel_best_level()).name, 0) == 0;
    if (r.input == kind_name(input_kind::real)) {
        // Where the CPU's best is avx512vbmi2, a real row held to sse2 gets 4, one with
        // avx512vbmi2 gets 5, and one held to avx2 gets 0.
        return sse2 ? 4 : chosen ? 5 : 0;
    }
    if (!chosen) {
        return 0;
    }
    if (r.input == kind_name(input_kind::cjk)) {
        return 4;
    }
    // real and cjk have returned by now, so what is not ascii here is the lacking kind.
    return r.input == kind_name(input_kind::ascii) ? 25 : 8;
}

void print_goals(const std::vector<row> &rows) {
    constexpr double ASCII_MEMCPY_GOAL = 0.6;
    printf("\nGoals at 4 MiB: the module over the faster of glibc and ICU with the kernel it "
           "chooses (real x5,\ncjk x4, lacking5%% x8, ascii x25 and x%.1f memcpy in one call), and "
           "with the sse2 kernel (real x4)\n\n",
           ASCII_MEMCPY_GOAL);
    printf("| input | calls | kernel | %s MB/s | faster peer | peer MB/s | ratio | goal | "
           "÷ memcpy | |\n",
           MODULE);
    printf("|---|---|---|--:|---|--:|--:|--:|--:|---|\n");
    for (const row &r : rows) {
        // Keeps the 4 MiB cases, both the single call and the pieces; the 4 KiB slices have no
        // goals.
        if (r.name != MODULE || r.size != size_label(4 * MIB)) {
            continue;
        }
        const row *best = nullptr;
        // The transliterating peer exists for the lacking kind only; elsewhere the lookup gives
        // null and the choice is between the other two.
        for (const char *p : {"glibc BIG5", "glibc BIG5//TRANSLIT", "ICU big5"}) {
            const row *peer = find_row(rows, r, p);
            if (peer != nullptr && (best == nullptr || peer->mb_per_s > best->mb_per_s)) {
                best = peer;
            }
        }
        // No peer row means nothing to divide by, so the line is left out.
        if (best == nullptr) {
            continue;
        }
        const double goal = goal_for(r);
        const double ratio = r.mb_per_s / best->mb_per_s;
        const bool ascii = r.input == kind_name(input_kind::ascii);
        // The memcpy share counts for ASCII in one call only: at a ratio of 26 and 0.4 of memcpy,
        // the row in pieces meets its goal and the single call does not. A goal of 0 passes this
        // test too, so the last column checks for 0 first and stays blank.
        const bool met =
            ratio >= goal && (!ascii || r.calls != "1 call" || r.memcpy_ratio >= ASCII_MEMCPY_GOAL);
        const std::string goal_text = goal == 0 ? "–" : std::to_string(static_cast<int>(goal));
        printf("| %s | %s | %s | %.1f | %s | %.1f | %.2f | %s | %.2f | %s |\n", r.input.c_str(),
               r.calls.c_str(), r.kernel.c_str(), r.mb_per_s, best->name.c_str(), best->mb_per_s,
               ratio, goal_text.c_str(), r.memcpy_ratio,
               goal == 0 ? ""
               : met     ? "met"
                         : "not met");
    }
}

// The one-shot goals: 16 characters in at most 100 ns, and at least 2.5 times
// glibc's open+iconv+close and ICU's ucnv_convert, plug-in absent and present.
void print_string_goals(const std::vector<row> &rows) {
    const row *glibc = nullptr;
    const row *icu = nullptr;
    for (const row &r : rows) {
        glibc = r.name == "glibc open+iconv+close" ? &r : glibc;
        icu = r.name == "ICU ucnv_convert" ? &r : icu;
    }
    // Both peers come from the string timing; without them there is no ratio to show.
    if (glibc == nullptr || icu == nullptr) {
        return;
    }
    printf("\nGoals for one 16-character string: at most 100 ns, and at least 2.5 times glibc's\n"
           "open+iconv+close and ICU's ucnv_convert\n\n");
    printf("| converter | ns per string | glibc ÷ this | ICU ÷ this | |\n");
    printf("|---|--:|--:|--:|---|\n");
    for (const row &r : rows) {
        // The prefix test takes in the plug-in variants whose names start with _icv_iconvstr; the
        // input test keeps to rows timed on the same strings as glibc's.
        if (r.name.rfind(MODULE_STR, 0) != 0 || r.input != glibc->input) {
            continue;
        }
        // Back from characters to whole strings: 6.25 ns per character is just the 100 ns allowed.
        // The two ratios can use the per-character figures directly, as all strings have the same
        // length.
        const double ns = r.ns_per_char * STRING_CHARS;
        const double over_glibc = glibc->ns_per_char / r.ns_per_char;
        const double over_icu = icu->ns_per_char / r.ns_per_char;
        const bool met = ns <= 100 && over_glibc >= 2.5 && over_icu >= 2.5;
        printf("| %s | %.1f | %.2f | %.2f | %s |\n", r.name.c_str(), ns, over_glibc, over_icu,
               met ? "met" : "not met");
    }
}

} // namespace

int main(int argc, char **argv) {
    const options o = parse_options(argc, argv);
    // Starts as the linked engine; load_module fills the same variable when --module names a file,
    // so the rest of main need not tell the two apart.
    module_api api = linked_module();
    std::string error;
    if (!o.module_path.empty() && !load_module(o.module_path, &api, &error)) {
        fatal(o.module_path + ": " + error);
    }
    // Filled only when --compare is given. Otherwise the calls below pass a null pointer and not
    // this empty value.
    module_api compared{};
    if (!o.compare_path.empty() && !load_module(o.compare_path, &compared, &error)) {
        fatal(o.compare_path + ": " + error);
    }
    const text_source text = load_text_source(o.catalog_dir);
    print_machine(o, text);

    std::vector<row> rows;
    for (input_kind kind : o.kinds) {
        const std::vector<converter> cs =
            converters_for(kind, api, o.compare_path.empty() ? nullptr : &compared, o);
        // A vector of one, so time_case handles the large input and the slices alike.
        const std::vector<std::string> large{make_input(kind, text, 4 * MIB)};
        // The 4 KiB calls take the 1024 slices of the large input in turn.
        std::vector<std::string> slices;
        for (size_t at = 0; at + PIECE <= large[0].size(); at += PIECE) {
            slices.push_back(large[0].substr(at, PIECE));
        }
        // Before the timing, and on the large input only; the slices are cut from the same bytes.
        verify(kind, large[0], cs);
        // Progress goes to stderr, so stdout can be redirected and hold just the report.
        fprintf(stderr, "timing %s ...\n", kind_name(kind));
        // 4 KiB in 4 KiB pieces is the single call again.
        for (auto [in, piece] : {std::pair<const std::vector<std::string> *, size_t>{&slices, 0},
                                 {&large, 0},
                                 {&large, PIECE}}) {
            const std::vector<row> part = time_case(kind, *in, piece, cs, o.timing);
            rows.insert(rows.end(), part.begin(), part.end());
        }
    }
    kernel_limit(kernel_best_level()); // the strings take the module's own choice
    // Outside the branch because time_open_close needs the same variants after the tables are
    // printed.
    std::vector<plugin_variant> variants;
    if (o.strings) {
        variants = plugin_variants();
        fprintf(stderr, "timing 16-character strings ...\n");
        const std::vector<row> part = time_strings(
            text, api, o.compare_path.empty() ? nullptr : &compared, variants, o.timing);
        rows.insert(rows.end(), part.begin(), part.end());
    }
    print_table(rows);
    print_summary(rows);
    print_goals(rows);
    if (o.strings) {
        print_string_goals(rows);
        fflush(stdout); // the tables so far before the progress line
        fprintf(stderr, "timing open and close ...\n");
        time_open_close(variants, o.timing);
    }
    return 0;
}
