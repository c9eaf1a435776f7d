/*
 * Loads one table per variant, then takes the inputs in turn: read_input feeds each block to a new
 * scan and a new UTF-8 check, and print_report turns the two into text and a recommendation. The
 * tables are shared by all inputs, while counts and offsets start again with each. Printing begins
 * only after both scan and check are finished. Reports go to standard output and read errors to
 * standard error; a failed read or a recommendation that is not clean makes the status 1.
 */
#include "variant_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "display.h"
#include "utf8_check.h"
#include "variant_guess.h"
#include "variant_scan.h"
#include "variant_table.h"

namespace icvconv {
namespace {

// The order matters: the recommendation looks for BIG5 only at the front of the variants without
// illegal units, and when two have equally few illegal units, the earlier one wins.
const char *const VARIANTS[] = {"BIG5", "CP950", "BIG5-HKSCS"};

// Reads the input through the scan and the UTF-8 check; errno when it
// cannot be read.
int read_input(const std::string &path, variant_scan &scan, utf8_check &utf8) {
    const int fd = path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    for (;;) {
        const ssize_t n = read(fd, scan.space(), scan.room());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Zero is the end of the input. errno is saved here because close below may change it.
            err = n < 0 ? errno : 0;
            break;
        }
        // The check views the bytes in the scan's own buffer, without a copy, before filled hands
        // them to the scan.
        utf8.add(std::string_view(scan.space(), static_cast<std::size_t>(n)));
        scan.filled(static_cast<std::size_t>(n));
    }
    // Descriptor 0 was not opened here, so it stays open.
    if (fd != 0) {
        close(fd);
    }
    scan.finish();
    utf8.finish();
    return err;
}

std::string reading_text(const unit_reading &r) {
    if (!r.legal()) {
        return "illegal";
    }
    char32_t cps[3];
    const std::size_t n = unpack_code_points(r.value, cps);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%sU+%04X", i == 0 ? "" : " ",
                      static_cast<unsigned>(cps[i]));
        text += buf;
    }
    // A reading of several code points leaves cp at 0 and so never gets the private-use mark; a
    // single U+E000 does.
    const char32_t cp = n == 1 ? cps[0] : 0;
    if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000) {
        text += " (private use)";
    }
    return text;
}

void print_variant_lines(const variant_scan &scan,
                         const std::vector<std::unique_ptr<variant_table>> &tables) {
    // The scan knows only the tables that loaded, so v advances only for those. If CP950 failed,
    // BIG5-HKSCS is the third table here but has counts(1). Both lists must keep the same order.
    std::size_t v = 0;
    for (const auto &t : tables) {
        if (!t->ok()) {
            std::printf("  %-10s  not available: %s\n", t->name(), t->why().c_str());
            continue;
        }
        const variant_counts &c = scan.counts(v++);
        if (c.illegal == 0) {
            std::printf("  %-10s  no illegal input", t->name());
        } else {
            std::printf("  %-10s  %s, the first at byte offset %llu", t->name(),
                        plural(c.illegal, "illegal unit", "illegal units").c_str(),
                        static_cast<unsigned long long>(*c.first_illegal));
        }
        std::printf("; %s decoded differently from the others\n",
                    plural(c.different, "character", "characters").c_str());
    }
}

void print_utf8_line(const utf8_check &utf8) {
    if (utf8.valid()) {
        // valid() also holds for input cut off in its last character, hence the further test.
        // ASCII can come first: a lead byte clears ascii_only, so such input is never cut off.
        std::printf("  %-10s  %s\n", "UTF-8",
                    utf8.ascii_only()   ? "valid (ASCII only)"
                    : utf8.cut_at_end() ? "valid, but for a last character cut off by the end"
                                        : "valid");
    } else {
        std::printf("  %-10s  not valid, from byte offset %llu\n", "UTF-8",
                    static_cast<unsigned long long>(*utf8.first_invalid()));
    }
}

// The first codes the variants disagree on, with each one's reading.
void print_examples(const variant_scan &scan) {
    if (scan.examples().empty()) {
        return;
    }
    std::printf("  read differently: %s\n",
                plural(scan.distinct_disagreements(), "code", "codes").c_str());
    for (const disagreement &d : scan.examples()) {
        std::string line = "    " + code_text(d.code) + " (" +
                           plural(scan.disagreements_at(d.code), "time", "times") +
                           ", the first at byte offset " + std::to_string(d.first_offset) + "):";
        // A two-byte code is split again for the lookup: A440 gives A4 and 40. A one-byte code is
        // itself b0, goes through read_last, and leaves b1 unused.
        const auto b0 = static_cast<unsigned char>(d.length == 2 ? d.code >> 8 : d.code);
        const auto b1 = static_cast<unsigned char>(d.code & 0xFF);
        for (std::size_t v = 0; v < scan.tables().size(); ++v) {
            const variant_table &t = *scan.tables()[v];
            line += std::string(v == 0 ? " " : ", ") + t.name() + " " +
                    reading_text(d.length == 2 ? t.read(b0, b1) : t.read_last(b0));
        }
        std::printf("%s\n", line.c_str());
    }
    // With 12 distinct codes and 10 of them listed, this prints "and 2 more codes".
    if (scan.distinct_disagreements() > scan.examples().size()) {
        std::printf("    and %s\n", plural(scan.distinct_disagreements() - scan.examples().size(),
                                           "more code", "more codes")
                                        .c_str());
    }
}

void print_clean_variants(const variant_scan &scan) {
    std::string clean;
    for (std::size_t v = 0; v < scan.tables().size(); ++v) {
        if (scan.counts(v).illegal == 0) {
            clean += (clean.empty() ? "" : ", ") + std::string(scan.tables()[v]->name());
        }
    }
    if (clean.empty()) {
        std::printf("  no variant decodes it without an error\n");
    } else {
        std::printf("  decodes without an error as: %s\n", clean.c_str());
    }
}

// The report of one input that was read; true when its recommendation reads
// it without an error.
bool print_report(const std::string &name, const variant_scan &scan, const utf8_check &utf8,
                  const std::vector<std::unique_ptr<variant_table>> &tables) {
    std::printf("%s:\n", shown(name).c_str());
    print_variant_lines(scan, tables);
    print_utf8_line(utf8);
    print_examples(scan);
    print_clean_variants(scan);
    const recommendation r = recommend(scan, utf8);
    // The encoding is empty only when no table loaded and the input is not UTF-8 either.
    if (r.encoding.empty()) {
        std::printf("  no recommendation: %s\n", r.reason.c_str());
    } else {
        std::printf("  recommended: %s: %s\n", r.encoding.c_str(), r.reason.c_str());
    }
    return r.clean;
}

} // namespace

int report_variants(const std::vector<std::string> &inputs, const std::string &module_dir) {
    std::vector<std::unique_ptr<variant_table>> tables;
    // Borrowed pointers, in the order of tables, which owns the objects. A table that failed stays
    // out of the scans but is kept in tables, so that the report can say why.
    std::vector<const variant_table *> available;
    for (const char *v : VARIANTS) {
        tables.push_back(std::make_unique<variant_table>(v, module_dir));
        if (tables.back()->ok()) {
            available.push_back(tables.back().get());
        }
    }
    std::vector<std::string> names = inputs;
    if (names.empty()) {
        names.emplace_back("-");
    }
    int status = 0;
    for (const std::string &path : names) {
        const std::string name = path == "-" ? "standard input" : path;
        variant_scan scan(available);
        utf8_check utf8;
        if (const int err = read_input(path, scan, utf8)) {
            // After the reports before it, in the order they were made.
            std::fflush(stdout);
            std::fprintf(stderr, "icvconv: %s: %s\n", shown(name).c_str(), std::strerror(err));
            status = 1;
            continue;
        }
        if (!print_report(name, scan, utf8, tables)) {
            status = 1;
        }
    }
    // Output is buffered, so a full disk may show only at this flush; ferror also catches a write
    // that failed earlier. Either one overrides the status, since the reports may be incomplete.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "icvconv: write error on standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace icvconv
