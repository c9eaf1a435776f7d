// The rule, in order:
// 1. No byte above 0x7F: ASCII. Well-formed UTF-8: UTF-8.
// 2. The variants that read the input without an illegal unit are the
//    candidates; with none, the one with the fewest illegal units.
// 3. BIG5 among them: BIG5, the others' common part. One candidate: it.
// 4. CP950 and BIG5-HKSCS both: by the codes they read differently. CP950
//    reads its user-defined rows as private-use characters, BIG5-HKSCS the
//    same codes as its Hong Kong characters. Codes there outside FA40-FEFE
//    (the rows 8740-A0FE, C6A1-C8FE) are Hong Kong text: BIG5-HKSCS. Codes
//    only in FA40-FEFE, the block where CP950 files keep their own
//    characters, or none at all: CP950.
#include "variant_guess.h"

#include "display.h"

#include <cstdio>
#include <cstring>

namespace icvconv {
namespace {

const char *const HKSCS = "BIG5-HKSCS";

const variant_table *table_named(const variant_scan &scan, const char *name, std::size_t *index) {
    for (std::size_t v = 0; v < scan.tables().size(); ++v) {
        if (std::strcmp(scan.tables()[v]->name(), name) == 0) {
            *index = v;
            return scan.tables()[v];
        }
    }
    return nullptr;
}

bool private_use(const unit_reading &r) {
    char32_t cps[3];
    if (!r.legal() || unpack_code_points(r.value, cps) != 1) {
        return false;
    }
    const char32_t cp = cps[0];
    return (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
}

// The codes CP950 reads as private use and BIG5-HKSCS as characters.
struct private_use_codes {
    std::uint64_t codes = 0;
    std::uint64_t uses = 0;
    unsigned first = 0;

    void add(unsigned code, std::uint64_t n) {
        first = codes++ == 0 ? code : first;
        uses += n;
    }
    std::string text() const {
        return plural(codes, "code", "codes") + " (" + plural(uses, "time", "times") +
               ", such as " + code_text(first) + ")";
    }
};

recommendation cp950_or_hkscs(const variant_scan &scan) {
    std::size_t cp_index = 0;
    std::size_t hk_index = 0;
    const variant_table *cp950 = table_named(scan, "CP950", &cp_index);
    const variant_table *hkscs = table_named(scan, HKSCS, &hk_index);
    if (cp950 == nullptr || hkscs == nullptr) {
        return {scan.tables()[0]->name(), "it reads the input without an error", true};
    }
    private_use_codes hong_kong_rows;
    private_use_codes user_defined;
    for (unsigned code = 0x8000; code < 0x10000; ++code) {
        const std::uint64_t n = scan.disagreements_at(static_cast<std::uint16_t>(code));
        if (n == 0) {
            continue;
        }
        const unit_reading &cp = cp950->read(code >> 8, code & 0xFF);
        const unit_reading &hk = hkscs->read(code >> 8, code & 0xFF);
        if (private_use(cp) && hk.legal() && !private_use(hk)) {
            (code >= 0xFA00 ? user_defined : hong_kong_rows).add(code, n);
        }
    }
    if (hong_kong_rows.codes != 0) {
        return {HKSCS,
                "it uses " + hong_kong_rows.text() +
                    " of the Hong Kong rows, which BIG5-HKSCS reads as Hong Kong characters "
                    "and CP950 as private-use characters",
                true};
    }
    if (user_defined.codes != 0) {
        return {"CP950",
                "it uses " + user_defined.text() +
                    " of the user-defined block FA40-FEFE, which CP950 reads as private-use "
                    "characters (a file's own characters) and BIG5-HKSCS as Hong Kong "
                    "characters; Hong Kong text there is read with -f BIG5-HKSCS",
                true};
    }
    return {"CP950",
            "CP950 and BIG5-HKSCS both read it; it uses none of the Hong Kong rows, and CP950 is "
            "the smaller of the two",
            true};
}

recommendation least_illegal(const variant_scan &scan) {
    std::size_t best = 0;
    for (std::size_t v = 1; v < scan.tables().size(); ++v) {
        if (scan.counts(v).illegal < scan.counts(best).illegal) {
            best = v;
        }
    }
    return {scan.tables()[best]->name(),
            "no variant reads it without an error; " + std::string(scan.tables()[best]->name()) +
                " finds the fewest illegal units",
            false};
}

// Steps 2 to 4.
recommendation best_variant(const variant_scan &scan) {
    if (scan.tables().empty()) {
        return {"", "no variant is available", false};
    }
    std::vector<std::string> clean;
    for (std::size_t v = 0; v < scan.tables().size(); ++v) {
        if (scan.counts(v).illegal == 0) {
            clean.emplace_back(scan.tables()[v]->name());
        }
    }
    if (clean.empty()) {
        return least_illegal(scan);
    }
    if (clean.front() == "BIG5") {
        return {"BIG5", "every code in it is a BIG5 code, which every variant has", true};
    }
    if (clean.size() == 1) {
        return {clean.front(), "the only variant that reads it without an error", true};
    }
    return cp950_or_hkscs(scan);
}

} // namespace

std::string code_text(unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, code > 0xFF ? "%04X" : "%02X", code);
    return buf;
}

recommendation recommend(const variant_scan &scan, const utf8_check &utf8) {
    if (utf8.valid() && utf8.ascii_only()) {
        return {"ASCII", "no byte is above 0x7F: every variant, and UTF-8, reads it alike", true};
    }
    if (utf8.valid() && !utf8.cut_at_end()) {
        return {"UTF-8", "it is well-formed UTF-8: read it with -f UTF-8", true};
    }
    const recommendation variant = best_variant(scan);
    if (utf8.valid() && !variant.clean) {
        return {"UTF-8",
                "it is well-formed UTF-8 but for its last character, cut off by the end of the "
                "file: read it with -f UTF-8",
                true};
    }
    return variant;
}

} // namespace icvconv
