/*
 * Makes test texts and works out what the gconv names should give for them, using converter
 * modules loaded directly as the reference. A text begins as UCS-2 units or code points, and the
 * encoders below turn the same text into each input form. The names' suffixes are translated to
 * module flags, which then steer both the module and the output predicted here for characters
 * UCS-2 cannot carry. The loaded modules are shared by all callers, while each reference
 * conversion opens and closes a descriptor of its own.
 */
#include "gconv_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace gconvtest {

// The part before the first "//" must match a whole name, while the rest is searched for each
// suffix. BIG5-ICV-HEX//TRANSLIT//IGNORE gives both hex flags, transliteration and the discarding
// of illegal input, but not CONV_NON_ID_DISCARD.
int module_flags(const std::string &tocode) {
    const size_t cut = tocode.find("//");
    const std::string name = tocode.substr(0, cut);
    const std::string suffix = cut == std::string::npos ? "" : tocode.substr(cut);
    int flags = 0;
    if (name == "BIG5-ICV-NIHEX" || name == "BIG5-ICV-HEX") {
        flags |= CONV_NON_ID_REPLACE_HEX;
    }
    if (name == "BIG5-ICV-ILHEX" || name == "BIG5-ICV-HEX") {
        flags |= CONV_ILLEGAL_REPLACE_HEX;
    }
    const bool translit = suffix.find("//TRANSLIT") != std::string::npos;
    if (translit) {
        flags |= CONV_NON_ID_TRANSLIT;
    }
    if (suffix.find("//IGNORE") != std::string::npos) {
        // Transliteration, then "?", comes before dropping.
        flags |= CONV_ILLEGAL_DISCARD | (translit ? 0 : CONV_NON_ID_DISCARD);
    }
    return flags;
}

// The static loads the module on the first call and keeps it, so the returned reference stays
// valid between tests. Without the module there is nothing to compare with, hence the abort.
const test::module_api &reference() {
    static test::loaded_module module(GCONV_REFERENCE_MODULE);
    if (!module.ok()) {
        abort();
    }
    return module.api();
}

namespace {

reference_result convert_with(const test::module_api &api, const std::string &in, int flags) {
    void *cd = api.open_attr(flags, nullptr);
    // An escape such as NI--26 takes six characters for one byte, so twelve a byte and 64 more
    // leave ample room even when everything is escaped.
    std::vector<char> buf(in.size() * 12 + 64);
    char *inp = const_cast<char *>(in.data());
    size_t in_left = in.size();
    char *out = buf.data();
    size_t out_left = buf.size();
    reference_result r;
    errno = 0;
    const size_t ret = api.iconv(cd, &inp, &in_left, &out, &out_left);
    if (ret == test::FAILED) {
        r.error = errno;
    } else {
        r.count = ret;
        // The flush lets the module write what it may still hold back. It is left out after an
        // error, so the output then ends where the failing call stopped.
        api.iconv(cd, nullptr, nullptr, &out, &out_left);
    }
    r.consumed = in.size() - in_left;
    r.out.assign(buf.data(), out);
    api.close(cd);
    return r;
}

} // namespace

reference_result module_convert(const std::string &ucs2be, int flags) {
    return convert_with(reference(), ucs2be, flags);
}

reference_result decode_convert(const std::string &big5, int flags) {
    static test::loaded_module module(GCONV_DECODE_MODULE);
    if (!module.ok()) {
        abort();
    }
    reference_result r = convert_with(module.api(), big5, flags);
    // Only a byte-order mark at the very start is dropped; output shorter than two bytes never
    // matches and stays as it is.
    if (r.out.compare(0, 2, "\xFE\xFF") == 0) {
        r.out.erase(0, 2);
    }
    return r;
}

namespace {

// Surrogates are not counted here, so they go on to the module, which refuses them as illegal
// input.
bool ucs2_lacks(uint32_t c) {
    return c == 0xFFFE || c == 0xFFFF || c > 0xFFFF;
}

// UTF-16BE bytes of a character, as the module's escapes show them.
std::string utf16be_of(uint32_t c) {
    if (c <= 0xFFFF) {
        return to_ucs2be({static_cast<uint16_t>(c)});
    }
    // U+1F600 leaves v = 0xF600, whose upper part 0x3D gives D83D and lower ten bits 0x200 give
    // DE00.
    const uint32_t v = c - 0x10000;
    return to_ucs2be(
        {static_cast<uint16_t>(0xD800 + (v >> 10)), static_cast<uint16_t>(0xDC00 + (v & 0x3FF))});
}

// Escapes win over dropping, and transliteration turns dropping back into "?". Under the hex flag
// U+FFFE becomes NI--FFNI--FE; the bytes are unsigned so that FF does not print with its sign
// extended.
std::string lacking_output(uint32_t c, int flags) {
    if (flags & CONV_NON_ID_REPLACE_HEX) {
        std::string out;
        for (unsigned char byte : utf16be_of(c)) {
            char escape[8];
            snprintf(escape, sizeof escape, "NI--%02X", byte);
            out += escape;
        }
        return out;
    }
    const bool discards = (flags & CONV_NON_ID_DISCARD) != 0 && !(flags & CONV_NON_ID_TRANSLIT);
    return discards ? "" : "?";
}

} // namespace

// Characters UCS-2 can carry are gathered into runs for the module, and each other character ends
// the run first so that the output keeps its order. For a, U+1F600, b without flags that is the
// module's a, "?", then its b, with a count of 1. A dropped character counts too, and after a
// failed run the later ones are still converted but the first error is kept.
reference_result step_reference(const std::vector<uint32_t> &chars, int flags) {
    reference_result r;
    std::vector<uint16_t> bmp;
    auto flush_bmp = [&] {
        const reference_result part = module_convert(to_ucs2be(bmp), flags);
        r.out += part.out;
        r.count += part.count;
        r.error = r.error != 0 ? r.error : part.error;
        bmp.clear();
    };
    for (uint32_t c : chars) {
        if (!ucs2_lacks(c)) {
            bmp.push_back(static_cast<uint16_t>(c));
            continue;
        }
        flush_bmp();
        r.out += lacking_output(c, flags);
        ++r.count;
    }
    flush_bmp();
    return r;
}

namespace {

// The same seed repeats the same text everywhere, since unsigned arithmetic wraps at 32 bits. The
// low eight bits are shifted out because they repeat after short cycles; the bound must not be 0.
struct lcg {
    uint32_t state;
    uint32_t next(uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// The picks in make_text use the literal bounds 8, 6 and 2, which must follow the sizes of these
// three arrays.
const char *const WORDS[] = {"the ", "file ", "error ", "iconv ", "BIG5 ", "1.0", "\n", ", "};
const uint16_t LACKING[] = {0x00E9, 0x0100, 0x0159, 0x1E9E, 0x20AC, 0x00C5};
// Code units the module refuses; glibc's UCS-4 decoder passes them on.
const uint16_t ILLEGAL[] = {0xD800, 0xDFFF};

} // namespace

// About a fifth of the picks add a word and, with features set, seven tenths a table character.
// The last tenth falls through to whichever features are on: with WITH_LACKING alone, 92 adds a
// character but 96 adds nothing and the loop draws again.
std::vector<uint16_t> make_text(size_t units, unsigned features, uint32_t seed) {
    lcg rng{seed};
    std::vector<uint16_t> text;
    while (text.size() < units) {
        const uint32_t pick = rng.next(100);
        if (pick < 20) {
            for (const char *c = WORDS[rng.next(8)]; *c != '\0'; ++c) {
                text.push_back(static_cast<unsigned char>(*c));
            }
        } else if (pick < 90 || features == 0) {
            // Rows beyond the ASCII ones: ideographs and symbols of the table.
            const map_row &row = unicode_big5_tab[95 + rng.next(UNICODE_BIG5_TAB_ROWS - 95)];
            if (row.key >= 0x80) {
                text.push_back(static_cast<uint16_t>(row.key));
            }
        } else if (pick < 95 && (features & WITH_LACKING)) {
            text.push_back(LACKING[rng.next(6)]);
        } else if (pick < 97 && (features & WITH_BOMS)) {
            text.push_back(0xFEFF);
        } else if (features & WITH_ILLEGAL) {
            text.push_back(ILLEGAL[rng.next(2)]);
        }
    }
    // A word may run past the wanted length, so the text is cut to exactly that many units.
    text.resize(units);
    if (!text.empty() && text[0] == 0xFEFF) {
        text[0] = 'x'; // a leading mark would be taken as UTF-16's own
    }
    return text;
}

std::string to_ucs2be(const std::vector<uint16_t> &units) {
    std::string out;
    for (uint16_t u : units) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

// Each unit is encoded alone, so surrogates are not joined into pairs: 0xD800 becomes ED A0 80.
std::string to_utf8(const std::vector<uint16_t> &units) {
    std::string out;
    for (uint16_t u : units) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string to_utf16(const std::vector<uint16_t> &units) {
    return "\xFE\xFF" + to_ucs2be(units);
}

std::string to_ucs4(const std::vector<uint16_t> &units) {
    std::string out;
    for (uint16_t u : units) {
        out += std::string(2, '\0');
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

// Values above 0xFFFF take four bytes, U+1F600 giving F0 9F 98 80. Values beyond U+10FFFF are not
// checked for.
std::string chars_to_utf8(const std::vector<uint32_t> &chars) {
    std::string out;
    for (uint32_t c : chars) {
        if (c <= 0xFFFF) {
            out += to_utf8({static_cast<uint16_t>(c)});
            continue;
        }
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Equal strings give "", which is what tests compare with. If one string begins the other, the
// position is the shorter one's size and that side shows no bytes; otherwise up to eight bytes of
// each follow.
std::string first_difference(const std::string &got, const std::string &want) {
    if (got == want) {
        return "";
    }
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
        ++at;
    }
    auto hex_at = [at](const std::string &s) {
        std::string out;
        for (size_t i = at; i < s.size() && i < at + 8; ++i) {
            char byte[4];
            snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(s[i]));
            out += byte;
        }
        return out;
    };
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(at) + ": got " + hex_at(got) + "want " +
           hex_at(want);
}

// A file that cannot be opened reads as an empty string, with no error raised.
std::string sample_text() {
    std::ifstream in(GCONV_SAMPLE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace gconvtest
