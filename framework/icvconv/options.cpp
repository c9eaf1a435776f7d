// Command-line parsing: each policy option maps to the module's behaviour flags.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string_view>

#include "display.h"
#include "icv/framework.h"

namespace icvconv {
namespace {

// Turns argv into an options object, mostly by folding the policy options into one integer of
// behaviour flags. getopt_long hands over one option at a time; a policy word is looked up in a
// table of choice rows, where flags holds the bits that the word stands for, and those bits
// replace the option's own group in opts.flags. Encoding names go through the library's parser,
// and a suffix on the target changes the same flags. Options take effect in command-line order, so
// a later one can undo an earlier one. The first usage error is printed and ends the parse.
struct choice {
    const char *name;
    int flags;
};

// Illegal input: the first four; characters the target lacks: the rest.
constexpr int ILLEGAL_MASK = CONV_ILLEGAL_SUBST | CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_REPLACE_HEX;
// A mask must hold every bit that its table of choices can set. pick() clears the mask before it
// sets the new bits, so a bit missing here would survive a later choice and leave two policies set
// at once.
constexpr int NON_ID_MASK = CONV_NON_ID_DISCARD | CONV_NON_ID_REPLACE_HEX | CONV_NON_ID_TRANSLIT;
constexpr int RESTORE_MASK = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

// A row with 0 is a real choice: it sets no bit, so picking it clears the group and brings back
// the default, as in --illegal=hex --illegal=stop.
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
// Unlike the other two groups, these bits can be combined: "all" sets both.
constexpr choice RESTORE_CHOICES[] = {
    {"none", 0},
    {"illegal", CONV_ILLEGAL_RESTORE_HEX},
    {"non-identical", CONV_NON_ID_RESTORE_HEX},
    {"all", CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX},
};

// Ids of options without a short letter. They start at 256, above any character value, so none can
// be mistaken for a letter in the switch or in is_option_value().
enum long_only {
    OPT_ILLEGAL = 256,
    OPT_NON_ID,
    OPT_RESTORE,
    OPT_MODULE_DIR,
    OPT_CHUNK_SIZE,
    OPT_PROGRESS,
    OPT_VERSION,
    OPT_GUESS,
};

// The null flag pointer makes getopt_long return the last field, so a long option with a letter
// there lands in the same case as its short form. The row of nulls ends the table for getopt_long
// and must stay last.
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
    {"silent", no_argument, nullptr, 's'},
    {"progress", no_argument, nullptr, OPT_PROGRESS},
    {"list", no_argument, nullptr, 'l'},
    {"guess", no_argument, nullptr, OPT_GUESS},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Replaces one group of bits in flags and leaves the others alone. With --illegal=subst
// --illegal=hex, the second call clears the subst bit through the mask and sets hex, so the last
// one wins. Words must match exactly, case included. An unknown word leaves flags as they were and
// prints the words of the table, so a new row shows up in the message by itself.
template <std::size_t N>
bool pick(const choice (&choices)[N], const char *option, const char *value, int mask, int &flags) {
    for (const choice &c : choices) {
        if (std::strcmp(c.name, value) == 0) {
            flags = (flags & ~mask) | c.flags;
            return true;
        }
    }
    std::fprintf(stderr, "icvconv: invalid value '%s' for --%s; one of:", shown(value).c_str(),
                 option);
    for (const choice &c : choices) {
        std::fprintf(stderr, " %s", c.name);
    }
    std::fputc('\n', stderr);
    return false;
}

// Takes a whole decimal number from 1 to MAX_CHUNK_SIZE and leaves size untouched on failure.
bool parse_size(const char *text, std::size_t &size) {
    char *end = nullptr;
    // strtoull reports overflow only through errno and does not reset it on success, so an old
    // value would look like a failure.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // end == text catches text without digits, *end catches a tail as in "64k". The minus sign
    // needs its own test because strtoull accepts it and wraps: with 64 bits,
    // "-18446744073709551615" would come out as 1 and pass the range check.
    if (errno != 0 || end == text || *end != '\0' || value == 0 || value > MAX_CHUNK_SIZE ||
        text[0] == '-') {
        std::fprintf(stderr, "icvconv: invalid chunk size '%s' (1 to %zu bytes)\n",
                     shown(text).c_str(), MAX_CHUNK_SIZE);
        return false;
    }
    size = static_cast<std::size_t>(value);
    return true;
}

// The module directory icvconv uses: --module-dir's, or NULL for the default.
const char *module_dir_of(const options &opts) {
    return opts.module_dir.empty() ? nullptr : opts.module_dir.c_str();
}

// -f and -t, read by the library as icv_open reads them. The suffixes of the
// target choose policies, in the order of the options; those of the source
// have no effect, as with iconv(1). An unknown suffix is a usage error; an
// invalid name fails the run as a conversion that cannot be opened does.
// The name is read again by resolve_name once the module directory is known.
bool parse_encoding(const char *text, bool is_target, options &opts) {
    char name[ICV_NAME_MAX + 1];
    int suffix_flags = 0;
    std::string &canonical = is_target ? opts.to : opts.from;
    std::string &error = is_target ? opts.to_error : opts.from_error;
    error.clear();
    if (icv_parse_name_dir(text, name, &suffix_flags, module_dir_of(opts)) != 0) {
        if (errno == ENOTSUP) {
            std::fprintf(stderr, "icvconv: %s\n", icv_open_error());
            return false;
        }
        error = icv_open_error();
        canonical = text;
        return true;
    }
    canonical = name;
    if (!is_target) {
        opts.from_given = true;
        return true;
    }
    if (suffix_flags & NON_ID_MASK) {
        opts.flags = (opts.flags & ~NON_ID_MASK) | (suffix_flags & NON_ID_MASK);
    }
    if (suffix_flags & CONV_ILLEGAL_DISCARD) {
        // //IGNORE: illegal input is dropped by icvconv, which notes where.
        opts.ignore = true;
        opts.flags &= ~ILLEGAL_MASK;
    }
    return true;
}

// The name of -f or -t as the module directory icvconv uses has it: its alias
// files may give an alias another meaning than the default directory's, and
// --module-dir may come after -f and -t. Whether the name is valid and what
// its suffixes mean do not depend on the directory.
void resolve_name(const char *text, bool is_target, options &opts) {
    if (text == nullptr || !(is_target ? opts.to_error : opts.from_error).empty()) {
        return;
    }
    char name[ICV_NAME_MAX + 1];
    int suffix_flags = 0;
    if (icv_parse_name_dir(text, name, &suffix_flags, module_dir_of(opts)) == 0) {
        (is_target ? opts.to : opts.from) = name;
    }
}

constexpr char SHORT_OPTIONS[] = ":f:t:o:cvslh";

// Tells whether optopt holds the value of a known option. Since a known letter is not refused as
// unknown, a match in the '?' case points to a long option, such as --verbose=1, which reports
// 'v'.
bool is_option_value(int value) {
    for (const option &o : LONG_OPTIONS) {
        if (o.name != nullptr && o.val == value) {
            return true;
        }
    }
    // strchr converts its argument to char and also finds the terminating null, so 0 and values
    // from 256 up must be kept away from it.
    return value > 0 && value < 256 && std::strchr(SHORT_OPTIONS + 1, value) != nullptr;
}

// The option that getopt_long just refused, as the user wrote it. A short
// one is named by its letter: within a cluster such as -cx, argv[optind - 1]
// is the cluster, or the element before it while the cluster goes on. A long
// one is the element getopt_long has just passed. `missing_value` is the
// refusal of an option without its value, which only ends an element.
std::string refused_option(char **argv, bool missing_value) {
    const char *const passed = argv[optind - 1];
    // For a missing value optopt cannot decide, as -f and --from-code both leave 'f' there; the
    // dashes of the element do. Otherwise 0 means an unknown long name, while -cx leaves 'x',
    // which is no option, and is reported as -x.
    const bool long_option =
        missing_value ? std::strncmp(passed, "--", 2) == 0 : optopt == 0 || is_option_value(optopt);
    if (long_option) {
        return passed;
    }
    // The braces build a string of two characters; with parentheses '-' would be taken as a repeat
    // count.
    return std::string{'-', static_cast<char>(optopt)};
}

} // namespace

bool parse_options(int argc, char **argv, options &opts) {
    opterr = 0;
    int c;
    bool dash_c = false;
    const char *from_text = nullptr;
    const char *to_text = nullptr;
    while ((c = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1) {
        bool ok = true;
        switch (c) {
        case 'f':
            ok = parse_encoding(optarg, false, opts);
            from_text = optarg;
            break;
        case 't':
            ok = parse_encoding(optarg, true, opts);
            to_text = optarg;
            break;
        case 'o':
            opts.output = optarg;
            break;
        case 'c':
            // As iconv(1): omit illegal input and characters the target lacks.
            opts.flags = (opts.flags & ~(ILLEGAL_MASK | NON_ID_MASK)) | CONV_ILLEGAL_DISCARD |
                         CONV_NON_ID_DISCARD;
            dash_c = true;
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
        case 's':
            opts.silent = true;
            break;
        case OPT_PROGRESS:
            opts.progress = true;
            break;
        case 'l':
            opts.list = true;
            break;
        case OPT_GUESS:
            opts.guess = true;
            break;
        case 'h':
            opts.help = true;
            break;
        case OPT_VERSION:
            opts.version = true;
            break;
        case ':':
            std::fprintf(stderr, "icvconv: option '%s' needs a value\n",
                         shown(refused_option(argv, true)).c_str());
            ok = false;
            break;
        default:
            std::fprintf(stderr, "icvconv: unknown option '%s'\n",
                         shown(refused_option(argv, false)).c_str());
            ok = false;
            break;
        }
        if (!ok) {
            std::fprintf(stderr, "Try 'icvconv --help' for more information.\n");
            return false;
        }
    }
    if (dash_c) {
        opts.ignore = false; // -c omits without failing, //IGNORE or not
    }
    resolve_name(from_text, false, opts);
    resolve_name(to_text, true, opts);
    for (int i = optind; i < argc; ++i) {
        opts.inputs.emplace_back(argv[i]);
    }
    return true;
}

void print_help(const char *program) {
    std::printf("Usage: %s [-f FROM] [-t TO] [-c] [-o FILE] [OPTION...] [FILE...]\n"
                "Convert the text of each FILE (standard input when none, or '-') from the\n"
                "encoding FROM to the encoding TO and write it to standard output.\n"
                "Names compare without case, and an alias stands for its name: --list shows\n"
                "them, the built-in ones and those of the module directory's *.aliases\n"
                "files. TO may end in //TRANSLIT, //IGNORE or both.\n"
                "\n"
                "  -f, --from-code=NAME     encoding of the input (default: the locale's\n"
                "                           character set when a module converts it, else\n"
                "                           UCS-2BE)\n"
                "  -t, --to-code=NAME       encoding of the output (default BIG5);\n"
                "                           NAME//TRANSLIT: as --non-identical=translit;\n"
                "                           NAME//IGNORE: omit illegal input and characters the\n"
                "                           target lacks, and exit with 1 if anything was omitted\n"
                "  -o, --output=FILE        write to FILE; it is changed only when the whole\n"
                "                           conversion succeeds\n"
                "  -c                       omit illegal input and characters the target lacks\n"
                "                           (--illegal=discard --non-identical=discard)\n"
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
                "      --chunk-size=BYTES   read the input in pieces of BYTES (default 65536,\n"
                "                           at most %zu)\n"
                "  -v, --verbose            report how many characters were replaced, even none\n"
                "  -s, --silent             no warnings: neither the line about replaced\n"
                "                           characters nor the one about the input's encoding\n"
                "      --progress           show a progress bar for large inputs when standard\n"
                "                           error is a terminal\n"
                "  -l, --list               list the conversions that can be used, with aliases\n"
                "      --guess              report, for each FILE, how the BIG5 variants BIG5,\n"
                "                           CP950 and BIG5-HKSCS decode it: their illegal\n"
                "                           input, the characters they decode differently,\n"
                "                           which decode it without an error, whether it is\n"
                "                           UTF-8, and the encoding to read it as, with why\n"
                "  -h, --help               show this help and exit\n"
                "      --version            show the version and exit\n"
                "\n"
                "Exit status is 0 on success, 64 on a usage error and 1 on any other error,\n"
                "which is reported on standard error with the file name and the byte offset\n"
                "where the conversion stopped. The module directory defaults to\n"
                "%s (environment variable " ICV_MODULE_DIR_ENV ").\n",
                program, MAX_CHUNK_SIZE, icv_default_module_dir());
}

void print_version() {
    std::printf("icvconv " ICV_VERSION "\n");
}

} // namespace icvconv
