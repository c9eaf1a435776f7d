/*
 * Reads .mo catalogs into pairs of strings and turns UTF-8 text into 16-bit units. read_mo_catalog
 * loads the file whole, settles the byte order from the magic number, then fetches strings through
 * two parallel tables, original and translation, at the same index. String positions taken from
 * the file are checked against its size before use, and a bad one discards the whole catalog.
 * Decoding is a separate step, append_utf8_as_bmp, which works on any string.
 */
#include "mo_catalog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

constexpr uint32_t MO_MAGIC = 0x950412DE;

// Builds the word from its most significant byte down, whichever order the file has. Bytes DE 12
// 04 95 read as little-endian are taken from the back: 95, 04, 12, DE. The caller must ensure that
// four bytes exist at the offset.
uint32_t read_word(const std::string &data, size_t offset, bool big_endian) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(data[offset + (big_endian ? i : 3 - i)]);
        value = value << 8 | byte;
    }
    return value;
}

// The string of entry `index` of the table at `table`: a length and an
// offset per entry. False when it lies outside the file.
bool read_entry(const std::string &data, uint32_t table, uint32_t index, bool big_endian,
                std::string &out) {
    // Computed in 64 bits, since a table at 0xFFFFFFF8 with index 1 would wrap to 0 in 32 bits and
    // pass the check.
    const uint64_t entry = uint64_t{table} + uint64_t{index} * 8;
    if (entry + 8 > data.size()) {
        return false;
    }
    const uint32_t len = read_word(data, entry, big_endian);
    const uint32_t offset = read_word(data, entry + 4, big_endian);
    if (uint64_t{offset} + len > data.size()) {
        return false;
    }
    out.assign(data, offset, len);
    return true;
}

bool header_declares_utf8(const std::string &header) {
    const size_t at = header.find("charset=");
    if (at == std::string::npos) {
        return true; // no declaration: gettext's default for these catalogs
    }
    std::string charset = header.substr(at + 8, 5);
    std::transform(charset.begin(), charset.end(), charset.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return charset == "utf-8";
}

bool plain_bmp_character(uint32_t cp) {
    return cp != 0 && cp <= 0xFFFD && cp != 0xFEFF && (cp < 0xD800 || cp > 0xDFFF);
}

} // namespace

std::vector<mo_message> read_mo_catalog(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<mo_message> messages;
    // Room for five words of four bytes; a file that failed to open gives empty data and ends here
    // as well.
    if (data.size() < 20) {
        return messages;
    }
    bool big_endian = false;
    if (read_word(data, 0, false) != MO_MAGIC) {
        if (read_word(data, 0, true) != MO_MAGIC) {
            return messages;
        }
        big_endian = true;
    }
    const uint32_t count = read_word(data, 8, big_endian);
    const uint32_t originals = read_word(data, 12, big_endian);
    const uint32_t translations = read_word(data, 16, big_endian);
    for (uint32_t i = 0; i < count; ++i) {
        mo_message m;
        if (!read_entry(data, originals, i, big_endian, m.original) ||
            !read_entry(data, translations, i, big_endian, m.translation)) {
            return {};
        }
        // The entry with an empty original is the header; it is tested for its charset and not
        // returned.
        if (m.original.empty()) {
            if (!header_declares_utf8(m.translation)) {
                return {};
            }
            continue;
        }
        // Plural forms and context are separated by NUL and EOT.
        std::replace(m.original.begin(), m.original.end(), '\0', '\n');
        std::replace(m.original.begin(), m.original.end(), '\4', '\n');
        std::replace(m.translation.begin(), m.translation.end(), '\0', '\n');
        messages.push_back(std::move(m));
    }
    return messages;
}

std::vector<std::string> list_mo_files(const std::string &dir) {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code, a directory that cannot be opened yields an empty list, not an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".mo") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void append_utf8_as_bmp(const std::string &utf8, std::vector<uint16_t> &units) {
    const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        size_t len = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        if (len == 0 || i + len > n) {
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: for E4 B8 AD, len is 3 and 0x7F >> 3 is 0x0F, so
        // cp goes 4, 0x138, 0x4E2D.
        uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            ok = ok && (s[i + k] & 0xC0) == 0x80;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // Overlong forms are malformed too.
        static constexpr uint32_t min_of_len[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum 0x80, and is refused. Just the lead is
        // skipped, so the bytes after it are tried as leads themselves.
        if (!ok || cp < min_of_len[len]) {
            ++i;
            continue;
        }
        if (plain_bmp_character(cp)) {
            units.push_back(static_cast<uint16_t>(cp));
        }
        i += len;
    }
}

} // namespace bench
