#include "variant_report.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "display.h"
#include "icv/framework.h"

namespace icvconv {
namespace {

const char *const VARIANTS[] = {"BIG5", "CP950", "BIG5-HKSCS"};
// The Unicode forms a variant is decoded into, the first that opens.
const char *const UNICODE_FORMS[] = {"UCS-2BE", "UTF-8"};

// One decoded character: its code points (one, or two for a base letter and
// a mark); empty for an illegal unit.
struct character {
    std::size_t bytes = 0;
    std::u32string value;
};

// The code points of converter output in `form`.
std::u32string code_points(const std::string &out, const char *form) {
    std::u32string cps;
    const auto *p = reinterpret_cast<const unsigned char *>(out.data());
    const std::size_t n = out.size();
    if (std::strcmp(form, "UCS-2BE") == 0) {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            cps.push_back(static_cast<char32_t>(p[i] << 8 | p[i + 1]));
        }
        return cps;
    }
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < n; ++k) {
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        cps.push_back(cp);
        i += len;
    }
    return cps;
}

// A variant's converter into a Unicode form, illegal input written as
// escapes (one "IL--XX" per byte), so that a piece's output tells what the
// piece holds.
class variant_decoder {
  public:
    variant_decoder(const char *variant, const std::string &module_dir) {
        for (const char *form : UNICODE_FORMS) {
            cd_ = icv_open_attr(form, variant, CONV_ILLEGAL_REPLACE_HEX,
                                module_dir.empty() ? nullptr : module_dir.c_str());
            if (cd_ != ICV_OPEN_FAILED) {
                form_ = form;
                return;
            }
            why_ = icv_open_error();
        }
    }
    ~variant_decoder() {
        if (cd_ != ICV_OPEN_FAILED) {
            icv_close(cd_);
        }
    }
    variant_decoder(const variant_decoder &) = delete;
    variant_decoder &operator=(const variant_decoder &) = delete;

    bool ok() const { return cd_ != ICV_OPEN_FAILED; }
    const std::string &why() const { return why_; }

    // The character that begins at data[pos]: one byte converted alone, and
    // when that is a cut character, two. An illegal unit is the escapes that
    // begin the output: two escapes of two bytes are one unit only when the
    // first byte alone was cut (a lead byte).
    character at(const std::string &data, std::size_t pos) {
        std::u32string one;
        if (convert(data.data() + pos, 1, &one)) {
            return one.size() == ESCAPE ? character{1, {}} : character{1, one};
        }
        std::u32string two;
        if (pos + 1 == data.size() || !convert(data.data() + pos, 2, &two)) {
            return character{1, {}}; // cut by the end of the input
        }
        if (two.size() >= ESCAPE && two.compare(0, 4, U"IL--") == 0) {
            return character{two.size() == 2 * ESCAPE ? 2u : 1u, {}};
        }
        return character{2, two};
    }

  private:
    static constexpr std::size_t ESCAPE = 6;

    // False when the piece is a cut character.
    bool convert(const char *in, std::size_t len, std::u32string *out) {
        char buf[64];
        char *inp = const_cast<char *>(in);
        size_t inleft = len;
        char *outp = buf;
        size_t outleft = sizeof buf;
        icv_iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (icv_iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1)) {
            return false;
        }
        *out = code_points(std::string(buf, outp), form_);
        return true;
    }

    icv_t cd_ = ICV_OPEN_FAILED;
    const char *form_ = nullptr;
    std::string why_;
};

struct variant_result {
    const char *name = nullptr;
    bool available = false;
    std::string why;
    std::map<std::size_t, character> chars; // by the offset each begins at
    std::size_t illegal = 0;
    std::optional<std::size_t> first_illegal;
    std::size_t different = 0;
};

void decode(variant_result &r, const std::string &data, const std::string &module_dir) {
    variant_decoder d(r.name, module_dir);
    r.available = d.ok();
    r.why = d.why();
    for (std::size_t pos = 0; r.available && pos < data.size();) {
        const character c = d.at(data, pos);
        if (c.value.empty()) {
            ++r.illegal;
            if (!r.first_illegal) {
                r.first_illegal = pos;
            }
        }
        r.chars.emplace(pos, c);
        pos += c.bytes;
    }
}

// Characters of `r` that another available variant decodes otherwise: a
// different value, a different length, or no character beginning there.
void count_differences(variant_result &r, const std::vector<variant_result> &all) {
    for (const auto &[pos, c] : r.chars) {
        if (c.value.empty()) {
            continue;
        }
        for (const variant_result &other : all) {
            if (&other == &r || !other.available) {
                continue;
            }
            const auto it = other.chars.find(pos);
            if (it == other.chars.end() || it->second.bytes != c.bytes ||
                it->second.value != c.value) {
                ++r.different;
                break;
            }
        }
    }
}

bool read_input(const std::string &name, std::string *data) {
    if (name == "-") {
        std::ostringstream s;
        s << std::cin.rdbuf();
        *data = s.str();
        return !std::cin.bad();
    }
    std::ifstream f(name, std::ios::binary);
    if (!f) {
        return false;
    }
    data->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

// The report of one input; true when some variant decodes it without an error.
bool report_one(const std::string &name, const std::string &data, const std::string &module_dir) {
    std::vector<variant_result> results;
    for (const char *v : VARIANTS) {
        variant_result r;
        r.name = v;
        decode(r, data, module_dir);
        results.push_back(std::move(r));
    }
    for (variant_result &r : results) {
        count_differences(r, results);
    }
    std::printf("%s:\n", shown(name).c_str());
    std::string clean;
    for (const variant_result &r : results) {
        if (!r.available) {
            std::printf("  %-10s  not available: %s\n", r.name, r.why.c_str());
            continue;
        }
        if (r.illegal == 0) {
            std::printf("  %-10s  no illegal input", r.name);
            clean += clean.empty() ? r.name : std::string(", ") + r.name;
        } else {
            std::printf("  %-10s  %zu illegal unit%s, the first at byte offset %zu", r.name,
                        r.illegal, r.illegal == 1 ? "" : "s", *r.first_illegal);
        }
        std::printf("; %zu character%s decoded differently from the others\n", r.different,
                    r.different == 1 ? "" : "s");
    }
    if (clean.empty()) {
        std::printf("  no variant decodes it without an error\n");
        return false;
    }
    std::printf("  decodes without an error as: %s\n", clean.c_str());
    return true;
}

} // namespace

int report_variants(const std::vector<std::string> &inputs, const std::string &module_dir) {
    std::vector<std::string> names = inputs;
    if (names.empty()) {
        names.emplace_back("-");
    }
    int status = 0;
    for (const std::string &name : names) {
        std::string data;
        if (!read_input(name, &data)) {
            std::fprintf(stderr, "icvconv: %s: %s\n", shown(name).c_str(), std::strerror(errno));
            status = 1;
            continue;
        }
        if (!report_one(name == "-" ? "standard input" : name, data, module_dir)) {
            status = 1;
        }
    }
    return status;
}

} // namespace icvconv
