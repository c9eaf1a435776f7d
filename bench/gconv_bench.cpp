// The gconv module BIG5-ICV against glibc's own BIG5, through the host's
// iconv(1) and iconv(3):
// - one run of /usr/bin/iconv per command and round on the same 40 MB of real
//   text as UTF-8: -t BIG5-ICV (GCONV_PATH naming the module's directory),
//   -c -t BIG5 (glibc lacks some characters of the module's table and would
//   stop at the first) with and without that GCONV_PATH, and glibc's
//   decoding alone (-t WCHAR_T) for reference; medians, the best runs, and
//   the ratios of runs made side by side;
// - UCS-2BE -> BIG5-ICV and UCS-2BE -> BIG5 through iconv(3) in 4 KiB calls,
//   where glibc's EILSEQ at a character it lacks is answered with "?" and a
//   skipped code unit, which is what the module does by itself.
//
//   gconv_bench [--gconv-path=DIR] [--rounds=N] [--megabytes=M]
#include "inputs.h"
#include "timing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct options {
    std::string gconv_path = GCONV_BENCH_DIR;
    int rounds = 15;
    size_t megabytes = 40;
};

bool parse(int argc, char **argv, options *opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--gconv-path=", 0) == 0) {
            opt->gconv_path = arg.substr(13);
        } else if (arg.rfind("--rounds=", 0) == 0) {
            opt->rounds = std::max(1, std::atoi(arg.c_str() + 9));
        } else if (arg.rfind("--megabytes=", 0) == 0) {
            opt->megabytes = static_cast<size_t>(std::max(1, std::atoi(arg.c_str() + 12)));
        } else {
            std::fprintf(stderr, "usage: gconv_bench [--gconv-path=DIR] [--rounds=N] "
                                 "[--megabytes=M]\n");
            return false;
        }
    }
    return true;
}

void append_utf8(uint32_t u, std::string *out) {
    if (u < 0x80) {
        *out += static_cast<char>(u);
    } else if (u < 0x800) {
        *out += static_cast<char>(0xC0 | (u >> 6));
        *out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (u >> 12));
        *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The real text as UTF-8 of `bytes` bytes (whole characters), and the same
// characters as UCS-2BE.
void make_text(size_t bytes, std::string *utf8, std::string *ucs2be, std::string *source) {
    const bench::text_source src = bench::load_text_source(bench::default_catalog_dir);
    *source = src.description;
    const std::string units = bench::make_input(bench::input_kind::real, src, bytes);
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        const uint32_t u =
            static_cast<unsigned char>(units[i]) << 8 | static_cast<unsigned char>(units[i + 1]);
        std::string one;
        append_utf8(u, &one);
        if (utf8->size() + one.size() > bytes) {
            break;
        }
        *utf8 += one;
        *ucs2be += units.substr(i, 2);
    }
}

struct run_time {
    double wall = 0;
    double cpu = 0; // user and system
};

// One run of /usr/bin/iconv with its output thrown away.
run_time run_iconv(const std::vector<std::string> &args, const std::string &gconv_path) {
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char **e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "GCONV_PATH=", 11) != 0) {
            env_strings.emplace_back(*e);
        }
    }
    if (!gconv_path.empty()) {
        env_strings.push_back("GCONV_PATH=" + gconv_path);
    }
    std::vector<char *> envp;
    for (std::string &e : env_strings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    run_time t;
    t.wall = std::chrono::duration<double>(end - start).count();
    t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args.back().c_str(), status);
    }
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
}

// The median over the rounds of slower[i] / faster[i]: a ratio of runs made
// side by side, which a drift of the machine between rounds moves less.
double paired_ratio(const std::vector<double> &slower, const std::vector<double> &faster) {
    std::vector<double> ratios;
    for (size_t i = 0; i < slower.size(); ++i) {
        ratios.push_back(slower[i] / faster[i]);
    }
    return median(ratios);
}

struct cli_row {
    const char *command;
    const char *note;
    std::vector<std::string> args;
    bool with_module_path; // GCONV_PATH names the module's directory
    std::vector<double> wall, cpu;
};

void print_ratios(const char *what, const cli_row &glibc, const cli_row &ours) {
    std::printf("- %s ÷ BIG5-ICV: wall %.2f (median of the rounds' ratios), %.2f (best ÷ best); "
                "user+sys %.2f, %.2f\n",
                what, paired_ratio(glibc.wall, ours.wall), best(glibc.wall) / best(ours.wall),
                paired_ratio(glibc.cpu, ours.cpu), best(glibc.cpu) / best(ours.cpu));
}

// Each round runs every command once, in an order that rotates from round to
// round. glibc's BIG5 runs both with the module's GCONV_PATH, as BIG5-ICV
// does (glibc then reads its configuration files instead of its cache), and
// without.
void time_cli(const options &opt, const std::string &file) {
    std::vector<cli_row> rows = {
        {"iconv -f UTF-8 -t BIG5-ICV",
         "",
         {"/usr/bin/iconv", "-f", "UTF-8", "-t", "BIG5-ICV", file},
         true,
         {},
         {}},
        {"iconv -c -f UTF-8 -t BIG5",
         " (glibc, the same GCONV_PATH)",
         {"/usr/bin/iconv", "-c", "-f", "UTF-8", "-t", "BIG5", file},
         true,
         {},
         {}},
        {"iconv -c -f UTF-8 -t BIG5",
         " (glibc, no GCONV_PATH)",
         {"/usr/bin/iconv", "-c", "-f", "UTF-8", "-t", "BIG5", file},
         false,
         {},
         {}},
        {"iconv -f UTF-8 -t WCHAR_T",
         " (glibc's decoding alone)",
         {"/usr/bin/iconv", "-f", "UTF-8", "-t", "WCHAR_T", file},
         false,
         {},
         {}},
    };
    for (int round = 0; round < opt.rounds; ++round) {
        for (size_t k = 0; k < rows.size(); ++k) {
            cli_row &row = rows[(k + static_cast<size_t>(round)) % rows.size()];
            const run_time t = run_iconv(row.args, row.with_module_path ? opt.gconv_path : "");
            row.wall.push_back(t.wall);
            row.cpu.push_back(t.cpu);
        }
    }
    std::printf("\niconv(1), one run on the file per command and round, %d rounds:\n\n",
                opt.rounds);
    std::printf("| command | wall s, median | best | user+sys s, median | best |\n"
                "|---|--:|--:|--:|--:|\n");
    for (const cli_row &row : rows) {
        std::printf("| `%s`%s | %.3f | %.3f | %.3f | %.3f |\n", row.command, row.note,
                    median(row.wall), best(row.wall), median(row.cpu), best(row.cpu));
    }
    std::printf("\n");
    print_ratios("glibc's BIG5, the same GCONV_PATH", rows[1], rows[0]);
    print_ratios("glibc's BIG5, no GCONV_PATH", rows[2], rows[0]);
}

// The whole input through iconv(3) in 4 KiB calls.
size_t convert_in_pieces(iconv_t cd, const std::string &in, std::vector<char> *out) {
    constexpr size_t PIECE = 4096;
    char *outp = out->data();
    size_t out_left = out->size();
    for (size_t off = 0; off < in.size(); off += PIECE) {
        char *inp = const_cast<char *>(in.data()) + off;
        size_t in_left = std::min(PIECE, in.size() - off);
        while (in_left != 0) {
            if (iconv(cd, &inp, &in_left, &outp, &out_left) != static_cast<size_t>(-1)) {
                continue;
            }
            if (errno != EILSEQ || in_left < 2 || out_left == 0) {
                std::perror("iconv");
                std::exit(1);
            }
            *outp++ = '?';
            --out_left;
            inp += 2;
            in_left -= 2;
        }
    }
    return static_cast<size_t>(outp - out->data());
}

void time_api(const options &opt, const std::string &ucs2be) {
    iconv_t ours = iconv_open("BIG5-ICV", "UCS-2BE");
    iconv_t glibc = iconv_open("BIG5", "UCS-2BE");
    if (ours == reinterpret_cast<iconv_t>(-1) || glibc == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        std::exit(1);
    }
    std::vector<char> out(ucs2be.size() * 2);
    const std::vector<bench::job_timing> t =
        bench::time_alternating({[&] { convert_in_pieces(ours, ucs2be, &out); },
                                 [&] { convert_in_pieces(glibc, ucs2be, &out); }},
                                {opt.rounds, 0.005});
    const double mb = static_cast<double>(ucs2be.size()) / 1e6;
    std::printf("\niconv(3), UCS-2BE (%.1f MB) in 4 KiB calls, %d rounds:\n\n", mb, opt.rounds);
    std::printf("| conversion | s, median | MB/s | best s | glibc ÷ this, median | best ÷ best |\n"
                "|---|--:|--:|--:|--:|--:|\n");
    std::printf("| UCS-2BE -> BIG5-ICV | %.4f | %.1f | %.4f | %.2f | %.2f |\n", t[0].median,
                mb / t[0].median, t[0].best, t[1].median / t[0].median, t[1].best / t[0].best);
    std::printf("| UCS-2BE -> BIG5 (glibc) | %.4f | %.1f | %.4f | 1.00 | 1.00 |\n", t[1].median,
                mb / t[1].median, t[1].best);
    iconv_close(ours);
    iconv_close(glibc);
}

} // namespace

int main(int argc, char **argv) {
    options opt;
    if (!parse(argc, argv, &opt)) {
        return 2;
    }
    // Before the first iconv_open, which reads it.
    setenv("GCONV_PATH", opt.gconv_path.c_str(), 1);
    std::string utf8, ucs2be, source;
    make_text(opt.megabytes * 1000000, &utf8, &ucs2be, &source);
    char path[] = "/tmp/gconv_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, utf8.data(), utf8.size()) != static_cast<ssize_t>(utf8.size())) {
        std::perror("temporary file");
        return 1;
    }
    close(fd);
    std::printf("Text: %s; %zu bytes as UTF-8, %zu characters. Module directory: %s\n",
                source.c_str(), utf8.size(), ucs2be.size() / 2, opt.gconv_path.c_str());
    time_cli(opt, path);
    time_api(opt, ucs2be);
    unlink(path);
    return 0;
}
