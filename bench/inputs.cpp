/*
 * Builds the texts that the benchmark converts. load_text_source gathers Chinese and English code
 * units from the message catalogs, or takes both from generated_text when either comes out empty.
 * make_input repeats, draws or alters such units up to the wanted length and hands them to ucs2be,
 * the step that turns units into bytes. short_strings cuts its pieces from make_input's real text.
 * The random choices come from generators with fixed seeds, so the same catalogs and sizes give
 * the same bytes.
 */
#include "inputs.h"

#include "BIG5_exports.h"
#include "mo_catalog.h"

#include <algorithm>
#include <random>

namespace bench {

namespace {

// Fixed seeds: every run converts the same text.
constexpr uint32_t CJK_SEED = 1;
constexpr uint32_t LACKING_SEED = 2;
constexpr uint32_t FALLBACK_SEED = 3;
constexpr uint32_t LACKING_ONE_IN = 20;
constexpr size_t FALLBACK_CHARS = 1 << 19;

// Binary search, which relies on the table's rows being in ascending order of key.
bool in_big5_table(uint32_t cp) {
    const map_row *end = unicode_big5_tab + UNICODE_BIG5_TAB_ROWS;
    const map_row *row = std::lower_bound(
        unicode_big5_tab, end, cp, [](const map_row &r, uint32_t key) { return r.key < key; });
    // lower_bound gives the first row whose key is not less than cp, so a missing cp lands on a
    // larger key or on end, which must not be read.
    return row != end && row->key == cp;
}

// Rows of the table whose BIG5 code lies in [first, last].
std::vector<uint16_t> table_chars_with_codes(uint32_t first, uint32_t last) {
    std::vector<uint16_t> chars;
    for (const map_row &row : unicode_big5_tab) {
        if (row.value >= first && row.value <= last) {
            chars.push_back(static_cast<uint16_t>(row.key));
        }
    }
    return chars;
}

void append_ascii(const std::string &text, std::vector<uint16_t> &units) {
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into a
    // unit such as 0xFFE9.
    for (unsigned char c : text) {
        units.push_back(c);
    }
}

// Stand-in text for a machine without the catalogs: ASCII words and runs of
// frequent ideographs (BIG5's first level) with Chinese punctuation, in about
// the catalogs' proportions.
text_source generated_text() {
    static const char *const words[] = {"the",    "file", "cannot", "be",   "opened", "error",
                                        "option", "%s",   "--help", "user", "not",    "found"};
    static const uint16_t punctuation[] = {0xFF0C, 0x3002, 0x300C, 0x300D, 0xFF1A, 0x3001};
    const std::vector<uint16_t> frequent = table_chars_with_codes(0xA440, 0xC67E);
    // The standard fixes the sequence of mt19937 but not the results of its distributions, so
    // plain remainders keep the text the same with every standard library.
    std::mt19937 rng(FALLBACK_SEED);
    text_source src;
    src.description = "built-in generator (no zh_TW message catalogs found)";
    // The size is checked between runs only, so the text can end a few units beyond
    // FALLBACK_CHARS.
    while (src.chinese.size() < FALLBACK_CHARS) {
        // A run is 2 to 11 ideographs and one punctuation mark, or run / 3 + 1 words: 1 word for a
        // run of 2, 4 words for a run of 11.
        const size_t run = 2 + rng() % 10;
        if (rng() % 2 == 0) {
            for (size_t i = 0; i < run; ++i) {
                src.chinese.push_back(frequent[rng() % frequent.size()]);
            }
            src.chinese.push_back(punctuation[rng() % std::size(punctuation)]);
        } else {
            for (size_t i = 0; i < run / 3 + 1; ++i) {
                append_ascii(words[rng() % std::size(words)], src.chinese);
                src.chinese.push_back(' ');
            }
        }
        if (rng() % 8 == 0) {
            src.chinese.push_back('\n');
        }
    }
    while (src.english.size() < FALLBACK_CHARS) {
        append_ascii(words[rng() % std::size(words)], src.english);
        src.english.push_back(rng() % 10 == 0 ? '\n' : ' ');
    }
    return src;
}

// Repeats `text` from its start until `chars` units are there: 3 units tiled to 8 are taken as 3,
// 3 and 2. `text` must not be empty unless `chars` is 0, since an empty one adds nothing and the
// loop would not end; load_text_source returns no empty text.
std::vector<uint16_t> tiled(const std::vector<uint16_t> &text, size_t chars) {
    std::vector<uint16_t> out;
    out.reserve(chars);
    while (out.size() < chars) {
        const size_t take = std::min(text.size(), chars - out.size());
        out.insert(out.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(take));
    }
    return out;
}

// The table's ideographs and symbols without the extension rows C6A1-C8FE
// (kana, Cyrillic and more), which the BIG5 of glibc and ICU lack: their
// substitution paths would be timed instead of their conversion.
std::vector<uint16_t> random_table_chars(size_t chars) {
    std::vector<uint16_t> repertoire;
    for (const map_row &row : unicode_big5_tab) {
        if (row.value < 0xC6A1 || row.value > 0xC8FE) {
            repertoire.push_back(static_cast<uint16_t>(row.key));
        }
    }
    std::mt19937 rng(CJK_SEED);
    std::vector<uint16_t> out(chars);
    for (uint16_t &c : out) {
        c = repertoire[rng() % repertoire.size()];
    }
    return out;
}

// Overwrites about one unit in 20 in place, so the length stays what make_input asked for.
void mix_in_lacking(std::vector<uint16_t> &text) {
    const std::vector<uint16_t> lacking = lacking_characters();
    std::mt19937 rng(LACKING_SEED);
    for (uint16_t &c : text) {
        if (rng() % LACKING_ONE_IN == 0) {
            c = lacking[rng() % lacking.size()];
        }
    }
}

std::string ucs2be(const std::vector<uint16_t> &units) {
    std::string out(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // High byte first whatever the host's byte order: 0x4E2D becomes 4E 2D.
        out[2 * i] = static_cast<char>(units[i] >> 8);
        out[2 * i + 1] = static_cast<char>(units[i] & 0xFF);
    }
    return out;
}

} // namespace

const char *kind_name(input_kind kind) {
    switch (kind) {
    case input_kind::real:
        return "real";
    case input_kind::cjk:
        return "cjk";
    case input_kind::ascii:
        return "ascii";
    case input_kind::lacking:
        return "lacking5%";
    }
    return "?";
}

bool parse_kind(const std::string &name, input_kind *kind) {
    for (input_kind k : all_kinds) {
        const std::string known = kind_name(k);
        // The name without the "5%" is accepted too; an unknown name leaves *kind as it was.
        if (name == known || (k == input_kind::lacking && name == "lacking")) {
            *kind = k;
            return true;
        }
    }
    return false;
}

std::vector<uint16_t> lacking_characters() {
    // Letters without a diacritic and the two signs in these blocks; glibc's
    // transliteration spells several of them out.
    static constexpr uint16_t others[] = {0x00C6, 0x00D0, 0x00D7, 0x00DE, 0x00DF, 0x00E6, 0x00F0,
                                          0x00F7, 0x00FE, 0x0131, 0x0132, 0x0133, 0x0138, 0x0149,
                                          0x014A, 0x014B, 0x0152, 0x0153, 0x017F};
    std::vector<uint16_t> chars;
    // Of Latin-1's letters and Latin Extended-A, keeps what is neither in `others` nor in the
    // table, so each character returned has to be substituted.
    for (uint16_t c = 0x00C0; c <= 0x017F; ++c) {
        if (std::find(std::begin(others), std::end(others), c) == std::end(others) &&
            !in_big5_table(c)) {
            chars.push_back(c);
        }
    }
    return chars;
}

text_source load_text_source(const std::string &catalog_dir) {
    text_source src;
    size_t catalogs = 0;
    for (const std::string &path : list_mo_files(catalog_dir)) {
        const std::vector<mo_message> messages = read_mo_catalog(path);
        // A file that yields no message is not counted as a catalog in the description.
        catalogs += messages.empty() ? 0 : 1;
        for (const mo_message &m : messages) {
            append_utf8_as_bmp(m.translation + "\n", src.chinese);
            for (unsigned char c : m.original + "\n") {
                // Keeps the English text pure ASCII, one unit a byte, by dropping NUL and the
                // bytes of multibyte characters.
                if (c < 0x80 && c != 0) {
                    src.english.push_back(c);
                }
            }
        }
    }
    // Both texts are replaced together, so the real and ASCII inputs come from the same source.
    if (src.chinese.empty() || src.english.empty()) {
        return generated_text();
    }
    src.description = std::to_string(catalogs) + " zh_TW message catalogs, " +
                      std::to_string(src.chinese.size()) + " characters";
    return src;
}

std::string make_input(input_kind kind, const text_source &source, size_t bytes) {
    const size_t chars = bytes / 2;
    std::vector<uint16_t> units;
    switch (kind) {
    case input_kind::real:
        units = tiled(source.chinese, chars);
        break;
    case input_kind::cjk:
        units = random_table_chars(chars);
        break;
    case input_kind::ascii:
        units = tiled(source.english, chars);
        break;
    case input_kind::lacking:
        units = tiled(source.chinese, chars);
        // Mixing in after the tiling makes the replaced places differ from one repetition of the
        // text to the next.
        mix_in_lacking(units);
        break;
    }
    return ucs2be(units);
}

std::vector<std::string> short_strings(const text_source &source) {
    const std::string all = make_input(input_kind::real, source, source.chinese.size() * 2);
    std::vector<std::string> strings;
    // Leaves room for the last string: 100,016 characters give a stride of 390, so the last one
    // starts at 255 * 390 = 99,450 and ends well inside. The text needs at least STRING_CHARS
    // characters, or the unsigned subtraction wraps.
    const size_t stride = (all.size() / 2 - STRING_CHARS) / STRING_COUNT;
    for (size_t i = 0; i < STRING_COUNT; ++i) {
        // Offsets and lengths are doubled because a character takes two bytes; an odd offset would
        // swap the halves of each character.
        strings.push_back(all.substr(2 * i * stride, 2 * STRING_CHARS));
    }
    return strings;
}

} // namespace bench
