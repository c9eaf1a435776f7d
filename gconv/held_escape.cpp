// The packing of a held candidate into the 8 bytes of an mbstate_t. Bits 0-1
// name the form (0: nothing held). The engine's form: bits 2-4 the count,
// then 7 bits a character from bit 8. A run's text: bits 2-3 the number of
// whole escapes, bits 4-6 `written`, bits 7-9 the length of the cut escape,
// bit 10 its prefix, bits 11-15 its digit; from bit 16, 11 bits a whole
// escape: its prefix, then its two digits. A prefix bit is 0 for "NI--" and
// 1 for "IL--"; a digit is its place in DIGITS, which keeps its case. A
// value: from bit 8.
#include "held_escape.h"

#include <cstring>

namespace {

static_assert(sizeof(mbstate_t) == sizeof(uint64_t), "the state holds 8 bytes");

enum form : uint64_t { NOTHING = 0, ENGINE = 1, RUN = 2, VALUE = 3 };

constexpr char DIGITS[] = "0123456789ABCDEFabcdef";
constexpr size_t ESCAPE_LEN = 6;
constexpr size_t PREFIX_LEN = 4;
constexpr size_t MAX_WHOLE = 3;
const char *const PREFIXES[] = {"NI--", "IL--"};

uint64_t load_word(const mbstate_t &state) {
    uint64_t word;
    memcpy(&word, &state, sizeof word);
    return word;
}

void store_word(mbstate_t *state, uint64_t word) {
    memcpy(state, &word, sizeof word);
}

uint64_t bits(uint64_t word, unsigned at, unsigned count) {
    return word >> at & ((uint64_t{1} << count) - 1);
}

// The place of `c` in DIGITS, or -1.
int digit_of(unsigned char c) {
    const char *at = c != 0 ? strchr(DIGITS, c) : nullptr;
    return at != nullptr ? static_cast<int>(at - DIGITS) : -1;
}

// The prefix bit of text that begins an escape, or -1.
int prefix_of(const unsigned char *text, size_t len) {
    const size_t n = len < PREFIX_LEN ? len : PREFIX_LEN;
    for (int kind = 0; kind < 2; ++kind) {
        if (n != 0 && memcmp(text, PREFIXES[kind], n) == 0) {
            return kind;
        }
    }
    return -1;
}

} // namespace

size_t held_engine_load(const mbstate_t &state, uint32_t *chars) {
    const uint64_t word = load_word(state);
    if (bits(word, 0, 2) != ENGINE) {
        return 0;
    }
    const auto count = static_cast<size_t>(bits(word, 2, 3));
    for (size_t i = 0; i < count; ++i) {
        chars[i] = static_cast<uint32_t>(bits(word, static_cast<unsigned>(8 + 7 * i), 7));
    }
    return count;
}

void held_engine_save(mbstate_t *state, const uint32_t *chars, size_t count) {
    uint64_t word = count != 0 ? ENGINE | count << 2 : NOTHING;
    for (size_t i = 0; i < count && i < HELD_ENGINE_CHARS; ++i) {
        word |= uint64_t{chars[i] & 0x7F} << (8 + 7 * i);
    }
    store_word(state, word);
}

held_run held_run_load(const mbstate_t &state) {
    held_run run{};
    const uint64_t word = load_word(state);
    if (bits(word, 0, 2) != RUN) {
        return run;
    }
    const auto whole = static_cast<size_t>(bits(word, 2, 2));
    for (size_t i = 0; i < whole; ++i) {
        const uint64_t escape = bits(word, static_cast<unsigned>(16 + 11 * i), 11);
        memcpy(run.text + run.len, PREFIXES[escape & 1], PREFIX_LEN);
        run.text[run.len + 4] = static_cast<unsigned char>(DIGITS[bits(escape, 1, 5)]);
        run.text[run.len + 5] = static_cast<unsigned char>(DIGITS[bits(escape, 6, 5)]);
        run.len += ESCAPE_LEN;
    }
    const auto cut = static_cast<size_t>(bits(word, 7, 3));
    const char *prefix = PREFIXES[bits(word, 10, 1)];
    for (size_t i = 0; i < cut; ++i) {
        run.text[run.len++] =
            static_cast<unsigned char>(i < PREFIX_LEN ? prefix[i] : DIGITS[bits(word, 11, 5)]);
    }
    run.written = static_cast<size_t>(bits(word, 4, 3));
    return run;
}

bool held_run_save(mbstate_t *state, const unsigned char *text, size_t len, size_t from) {
    // Whole escapes before `from`'s are already written.
    const size_t skipped = from / ESCAPE_LEN * ESCAPE_LEN;
    text += skipped;
    len -= skipped;
    const size_t written = from - skipped;
    store_word(state, NOTHING);
    if (written >= len) {
        return true;
    }
    uint64_t word = RUN | uint64_t{written} << 4;
    size_t whole = 0;
    for (; len >= ESCAPE_LEN; text += ESCAPE_LEN, len -= ESCAPE_LEN, ++whole) {
        const int kind = prefix_of(text, ESCAPE_LEN);
        const int hi = digit_of(text[4]);
        const int lo = digit_of(text[5]);
        if (whole == MAX_WHOLE || kind < 0 || hi < 0 || lo < 0) {
            return false;
        }
        const uint64_t escape = static_cast<uint64_t>(kind | hi << 1 | lo << 6);
        word |= escape << (16 + 11 * whole);
    }
    word |= uint64_t{whole} << 2;
    if (len != 0) {
        const int kind = prefix_of(text, len);
        const int digit = len > PREFIX_LEN ? digit_of(text[PREFIX_LEN]) : 0;
        if (kind < 0 || digit < 0) {
            return false;
        }
        word |= uint64_t{len} << 7 | static_cast<uint64_t>(kind) << 10 |
                static_cast<uint64_t>(digit) << 11;
    }
    store_word(state, word);
    return true;
}

uint32_t held_value_load(const mbstate_t &state) {
    const uint64_t word = load_word(state);
    return bits(word, 0, 2) == VALUE ? static_cast<uint32_t>(bits(word, 8, 21)) : 0;
}

void held_value_save(mbstate_t *state, uint32_t value) {
    store_word(state, VALUE | uint64_t{value} << 8);
}

void held_clear(mbstate_t *state) {
    store_word(state, NOTHING);
}
