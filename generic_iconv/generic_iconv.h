// The engine's internal interface: the pieces of the conversion loop that
// live in their own sources, shared by the engine and the module's own loop.
#ifndef GENERIC_ICONV_H
#define GENERIC_ICONV_H

#include "icv/icv_module.h"
#include "icv_assert.h"

#include <cstddef>
#include <cstdint>

// Room of the loop's staging area, in incs.
constexpr int GENERIC_STAGE_INCS = 128;
// Room of the loop's UCS-4 area, in values.
constexpr int GENERIC_UCS4_VALUES = 8;
// Characters of a hex escape: four of prefix, two digits.
constexpr int GENERIC_HEX_ESCAPE_LEN = 6;

constexpr int32_t GENERIC_RESTORE_FLAGS = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

// Whether escapes in the input are turned back into bytes. A restored escape
// is one raw byte, which has no place in a stream of wide characters: there
// the escape text is converted like any other text.
inline bool restores_escapes(const conv_state *st) {
    return (st->flags & GENERIC_RESTORE_FLAGS) != 0 && !st->to_wchar;
}

// Path of the transliteration plug-in (a build setting).
extern const char generic_translit_path[];

// The places where the engine open looks for the plug-in, in the order to try
// them: beside the module, at the place the install layout gives relative to
// the module's own directory (when the module was built to know one), then the
// configured path. A path that does not fit is left out.
constexpr int GENERIC_TRANSLIT_MAX_PATHS = 2;
constexpr size_t GENERIC_TRANSLIT_PATH_MAX = 4096;
struct generic_translit_paths {
    char path[GENERIC_TRANSLIT_MAX_PATHS][GENERIC_TRANSLIT_PATH_MAX];
    int count;
};
void generic_translit_candidates(generic_translit_paths *paths);

// A pair converted by a loop compiled for it: the engine uses it for states
// that read `from` and write `to` as bytes with nothing else switched on (no
// wide characters, composition or direct_conv).
struct generic_pair_loop {
    const encoding_desc *from;
    const encoding_desc *to;
    size_t (*convert)(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft);
};

// The pairs a shared object has compiled loops for. Each shared object (a
// module, the gconv module, the tests' static engine) links exactly one
// definition, listing the pairs it carries.
struct generic_pair_list {
    const generic_pair_loop *const *loops;
    size_t count;
};
extern const generic_pair_list generic_pair_loops;

// The loop of UCS-2BE -> BIG5 (modules/pair_loop.cpp).
extern const generic_pair_loop ucs2be_big5_pair_loop;
// The loop of BIG5 -> UCS-2BE (modules/big5_ucs2be_loop.cpp).
extern const generic_pair_loop big5_ucs2be_pair_loop;

// The body of a pair's _icv_open: a zero-filled state reading `from` and
// writing `to`, opened by the engine; (void *)-1 with errno set on failure.
void *generic_open_pair(const encoding_desc *from, const encoding_desc *to);

// The compiled loop for the state's pair, or null when the descriptor path
// must serve it.
const generic_pair_loop *generic_pair_loop_for(const conv_state *st);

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
int toDecml(const conv_state *st, uint32_t hi, uint32_t lo);

enum class hex_outcome {
    none,     // no escape here: read the character normally
    restored, // an escape's byte was written and its input consumed
    pending,  // the input ended inside a candidate, which is kept
    failed,   // status holds the error that ends the call (E2BIG)
};
hex_outcome recognise_hex_escape(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                                 size_t *outbytesleft);
// Writes the first `count` characters of the pending escape candidate as
// text, one whole character at a time, each leaving the candidate once it is
// written; false at the first that cannot be written (status E2BIG when it
// does not fit), with it and the rest kept. Any room that holds one
// character makes progress.
bool write_pending_hex_chars(conv_state *st, int count, char **outbuf, size_t *outbytesleft);
// Writes the whole pending escape candidate as text, all or nothing, and
// empties it; false, with the candidate kept, when it does not fit.
bool write_pending_hex(conv_state *st, char **outbuf, size_t *outbytesleft);

// Illegal input and non-identical characters.
bool apply_illegal_policy(conv_state *st, uint32_t *stage, int32_t *stage_len,
                          const unsigned char *raw, size_t raw_len);

// What replaces a character the target lacks: the first policy the flags
// choose. A transliteration the plug-in cannot give ends in the replacement.
enum class non_id_policy { discard, hex, translit, replace };
inline non_id_policy non_id_policy_of(int32_t flags) {
    if (flags & CONV_NON_ID_DISCARD) {
        return non_id_policy::discard;
    }
    if (flags & CONV_NON_ID_REPLACE_HEX) {
        return non_id_policy::hex;
    }
    if (flags & CONV_NON_ID_TRANSLIT) {
        return non_id_policy::translit;
    }
    return non_id_policy::replace;
}
void process_non_identical(conv_state *st, uint32_t *stage, int32_t *stage_len,
                           const unsigned char *raw, size_t raw_len, const uint32_t *ucs4,
                           uint32_t ucs4_len);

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
void compose_drop(conv_state *st, uint32_t count);
// The decomposition of a composed inc, or null when it has none.
const compose_row *compose_row_for(const conv_state *st, uint32_t inc);

// Reset and flush.
size_t generic_iconv_reset(conv_state *st, char **outbuf, size_t *outbytesleft);

#endif
