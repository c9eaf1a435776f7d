// What a step holds from the end of one call until the next call (or the
// flushing call), in the descriptor's mbstate_t, as glibc's stateful
// converters keep their shift state there. Its 8 bytes hold one of three
// forms, packed. Reading, a candidate escape cut at the end of the input:
// - into UCS-2BE, the engine's candidate: up to five ASCII characters;
// - into glibc's internal form, a run's text: up to three whole escapes that
//   form no character yet, then up to five characters that begin one, of
//   which the first `written` may already have been written as text.
// A value: writing BIG5-HKSCS, a letter that may begin a sequence with the
// mark the next call begins with; reading into glibc's internal form, the
// value of a character of two (a letter and a mark) that the next step did
// not take.
#ifndef GCONV_HELD_ESCAPE_H
#define GCONV_HELD_ESCAPE_H

#include <cstddef>
#include <cstdint>
#include <wchar.h>

constexpr size_t HELD_ENGINE_CHARS = 5;
constexpr size_t HELD_RUN_BYTES = 3 * 6 + 5;

// The engine's candidate: its characters and their count (0 when none is held).
size_t held_engine_load(const mbstate_t &state, uint32_t *chars);
void held_engine_save(mbstate_t *state, const uint32_t *chars, size_t count);

// A run's text, from where its writing as text reached.
struct held_run {
    unsigned char text[HELD_RUN_BYTES];
    size_t len;     // 0 when none is held
    size_t written; // of the first escape or cut escape, already written as text
};
held_run held_run_load(const mbstate_t &state);
// Holds text[from, len) of a run's text: whole escapes, then a cut one.
// False, and nothing held, when that is not such text.
bool held_run_save(mbstate_t *state, const unsigned char *text, size_t len, size_t from);

// The value held, or 0 when none is.
uint32_t held_value_load(const mbstate_t &state);
void held_value_save(mbstate_t *state, uint32_t value);

void held_clear(mbstate_t *state);

#endif
