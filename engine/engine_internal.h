// The engine's internals: what its own sources share beyond the interface
// of icv/engine.h (staging, hex escapes, composition, reset, where the
// plug-in is looked for). Not installed: a pair never calls these.
#ifndef ENGINE_ENGINE_INTERNAL_H
#define ENGINE_ENGINE_INTERNAL_H

#include "icv/engine.h"

// Characters of a hex escape: four of prefix, two digits.
constexpr int GENERIC_HEX_ESCAPE_LEN = 6;

// Path of the transliteration plug-in (a build setting).
extern const char generic_translit_path[];

// Writes into path (GENERIC_TRANSLIT_PATH_MAX bytes) the one place where the
// engine open looks for the plug-in: beside the module's own file where the
// install layout gives its place, else the configured path. false when the
// module cannot know its own place or the path does not fit: then there is no
// plug-in, rather than another install's.
constexpr size_t GENERIC_TRANSLIT_PATH_MAX = 4096;
bool generic_translit_location(char *path);

// Output staging.
bool generic_output_str(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                        size_t *outbytesleft);
void incs_to_incs(conv_state *st, uint32_t *dst, uint32_t *dst_len, const uint32_t *src,
                  uint32_t src_len);
// Writes source incs as target text, all or nothing (converted unless the two
// descriptors are the same). False with status E2BIG when they do not fit.
bool write_source_incs(conv_state *st, const uint32_t *incs, uint32_t count, char **outbuf,
                       size_t *outbytesleft);

// Hex escapes. The kind chooses the prefix: "IL--" or "NI--".
enum class hex_kind { illegal, non_identical };
void replace_with_hex_string(conv_state *st, uint32_t *stage, int32_t *stage_len,
                             const unsigned char *bytes, uint32_t count, hex_kind kind);
// The hex escape of a character: of the bytes held in hex_raw when there are
// any, else of the character's own input bytes.
void stage_hex_escape(conv_state *st, uint32_t *stage, int32_t *stage_len, const unsigned char *raw,
                      size_t raw_len, hex_kind kind);
int escape_byte_value(const conv_state *st, uint32_t hi, uint32_t lo);

// Writes the whole pending escape candidate as text, all or nothing, and
// empties it; false, with the candidate kept, when it does not fit.
bool write_pending_hex(conv_state *st, char **outbuf, size_t *outbytesleft);

// Composition.
enum class compose_result { exact, prefix, none };
compose_result compose_match(const uint32_t *buf, uint32_t buf_len, const compose_row *tab,
                             uint32_t comp_len, uint32_t *inc);
// Reads like read_char, composing sequences of the table. What it delivers
// may be made of characters carried in compose_buf from earlier calls:
// *drop tells how many, which the caller drops with compose_drop once it has
// written the character.
size_t generic_read_compose_char(conv_state *st, const unsigned char *in, size_t inbytesleft,
                                 uint32_t *inc, uint32_t *drop);
// The decomposition of a composed inc, or null when it has none.
const compose_row *compose_row_for(const conv_state *st, uint32_t inc);

// Reset and flush.
size_t generic_iconv_reset(conv_state *st, char **outbuf, size_t *outbytesleft);

#endif
