// Command-line parsing: each policy option maps to the module's behaviour flags.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string_view>

#include "icv/framework.h"

namespace icvconv {
namespace {

struct choice {
    const char *name;
    int flags;
};

// Illegal input: the first four; characters the target lacks: the rest.
constexpr int ILLEGAL_MASK = CONV_ILLEGAL_SUBST | CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_REPLACE_HEX;
constexpr int NON_ID_MASK = CONV_NON_ID_DISCARD | CONV_NON_ID_REPLACE_HEX | CONV_NON_ID_TRANSLIT;
constexpr int RESTORE_MASK = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

constexpr choice ILLEGAL_CHOICES[] = {
    {"stop", 0},
    {"subst", CONV_ILLEGAL_SUBST},
    {"discard", CONV_ILLEGAL_DISCARD},
    {"hex", CONV_ILLEGAL_REPLACE_HEX},
};
constexpr choice NON_ID_CHOICES[] = {
    {"replace", 0},
    {"discard", CONV_NON_ID_DISCARD},
    {"hex", CONV_NON_ID_REPLACE_HEX},
    {"translit", CONV_NON_ID_TRANSLIT},
};
constexpr choice RESTORE_CHOICES[] = {
    {"none", 0},
    {"illegal", CONV_ILLEGAL_RESTORE_HEX},
    {"non-identical", CONV_NON_ID_RESTORE_HEX},
    {"all", CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX},
};

enum long_only {
    OPT_ILLEGAL = 256,
    OPT_NON_ID,
    OPT_RESTORE,
    OPT_MODULE_DIR,
    OPT_CHUNK_SIZE,
    OPT_PROGRESS,
    OPT_VERSION,
};

const option LONG_OPTIONS[] = {
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"illegal", required_argument, nullptr, OPT_ILLEGAL},
    {"non-identical", required_argument, nullptr, OPT_NON_ID},
    {"restore-hex", required_argument, nullptr, OPT_RESTORE},
    {"module-dir", required_argument, nullptr, OPT_MODULE_DIR},
    {"chunk-size", required_argument, nullptr, OPT_CHUNK_SIZE},
    {"verbose", no_argument, nullptr, 'v'},
    {"progress", no_argument, nullptr, OPT_PROGRESS},
    {"list", no_argument, nullptr, 'l'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

template <std::size_t N>
bool pick(const choice (&choices)[N], const char *option, const char *value, int mask, int &flags) {
    for (const choice &c : choices) {
        if (std::strcmp(c.name, value) == 0) {
            flags = (flags & ~mask) | c.flags;
            return true;
        }
    }
    std::fprintf(stderr, "icvconv: invalid value '%s' for --%s; one of:", value, option);
    for (const choice &c : choices) {
        std::fprintf(stderr, " %s", c.name);
    }
    std::fputc('\n', stderr);
    return false;
}

bool parse_size(const char *text, std::size_t &size) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value == 0 || value > (1ULL << 30) ||
        text[0] == '-') {
        std::fprintf(stderr, "icvconv: invalid chunk size '%s' (1 to 1073741824 bytes)\n", text);
        return false;
    }
    size = static_cast<std::size_t>(value);
    return true;
}

} // namespace

bool parse_options(int argc, char **argv, options &opts) {
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":f:t:o:cvlh", LONG_OPTIONS, nullptr)) != -1) {
        bool ok = true;
        switch (c) {
        case 'f':
            opts.from = optarg;
            break;
        case 't':
            opts.to = optarg;
            break;
        case 'o':
            opts.output = optarg;
            break;
        case 'c':
            opts.flags = (opts.flags & ~ILLEGAL_MASK) | CONV_ILLEGAL_DISCARD;
            break;
        case OPT_ILLEGAL:
            ok = pick(ILLEGAL_CHOICES, "illegal", optarg, ILLEGAL_MASK, opts.flags);
            break;
        case OPT_NON_ID:
            ok = pick(NON_ID_CHOICES, "non-identical", optarg, NON_ID_MASK, opts.flags);
            break;
        case OPT_RESTORE:
            ok = pick(RESTORE_CHOICES, "restore-hex", optarg, RESTORE_MASK, opts.flags);
            break;
        case OPT_MODULE_DIR:
            opts.module_dir = optarg;
            break;
        case OPT_CHUNK_SIZE:
            ok = parse_size(optarg, opts.chunk_size);
            break;
        case 'v':
            opts.verbose = true;
            break;
        case OPT_PROGRESS:
            opts.progress = true;
            break;
        case 'l':
            opts.list = true;
            break;
        case 'h':
            opts.help = true;
            break;
        case OPT_VERSION:
            opts.version = true;
            break;
        case ':':
            std::fprintf(stderr, "icvconv: option '%s' needs a value\n", argv[optind - 1]);
            ok = false;
            break;
        default:
            std::fprintf(stderr, "icvconv: unknown option '%s'\n", argv[optind - 1]);
            ok = false;
            break;
        }
        if (!ok) {
            std::fprintf(stderr, "Try 'icvconv --help' for more information.\n");
            return false;
        }
    }
    for (int i = optind; i < argc; ++i) {
        opts.inputs.emplace_back(argv[i]);
    }
    return true;
}

void print_help(const char *program) {
    std::printf(
        "Usage: %s [-f FROM] [-t TO] [-c] [-o FILE] [OPTION...] [FILE...]\n"
        "Convert the text of each FILE (standard input when none, or '-') from the\n"
        "encoding FROM to the encoding TO and write it to standard output.\n"
        "\n"
        "  -f, --from-code=NAME     encoding of the input (default UCS-2BE)\n"
        "  -t, --to-code=NAME       encoding of the output (default BIG5)\n"
        "  -o, --output=FILE        write to FILE; it is replaced only when the whole\n"
        "                           conversion succeeds\n"
        "  -c                       discard illegal input (same as --illegal=discard)\n"
        "      --illegal=POLICY     illegal input: stop (default: report it and fail),\n"
        "                           subst (write \"?\"), discard, hex (write IL--XX)\n"
        "      --non-identical=POLICY\n"
        "                           characters the target lacks: replace (default:\n"
        "                           write \"?\"), discard, hex (write NI--XX),\n"
        "                           translit (an approximation where one is known)\n"
        "      --restore-hex=KIND   turn escapes in the input back into the bytes they\n"
        "                           stand for: illegal (IL--XX), non-identical (NI--XX),\n"
        "                           all, none (default)\n"
        "      --module-dir=DIR     look for conversion modules in DIR\n"
        "      --chunk-size=BYTES   read the input in pieces of BYTES (default 65536)\n"
        "  -v, --verbose            report how many characters were replaced\n"
        "      --progress           show a progress bar for large inputs when standard\n"
        "                           error is a terminal\n"
        "  -l, --list               list the conversions available in the module directory\n"
        "  -h, --help               show this help and exit\n"
        "      --version            show the version and exit\n"
        "\n"
        "Exit status is 0 on success and 1 on any error, which is reported on standard\n"
        "error with the file name and the byte offset where the conversion stopped.\n"
        "The module directory defaults to %s\n"
        "(environment variable " ICV_MODULE_DIR_ENV ").\n",
        program, icv_default_module_dir());
}

void print_version() {
    std::printf("icvconv " ICV_VERSION "\n");
}

} // namespace icvconv
