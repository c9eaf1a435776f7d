// The engine's interface: what a module built on the kit (icv/kit.h, which
// a pair author includes) and a consumer that runs the engine itself (the
// gconv module) call, and what the compiled loop (icv/engine_loop.h) calls.
// It names no encoding and no pair. The engine's own internals are in
// engine/engine_internal.h, which is not installed.
//
// Preparing a state. A conv_state is zero-filled (calloc, or `conv_state st{}`)
// and then given its two descriptors in from_enc and to_enc, and optionally
// flags, from_wchar/to_wchar, direct_conv, or a composition table
// (compose_tab, compose_tab_len, compose_mode). generic_state_open, which the
// exported _generic_iconv_open is, creates each descriptor's private data with
// its init_udata and takes the transliteration plug-in when the flags ask for
// it; it returns 1 when the state is ready and 0 when an init_udata failed (what
// was created is released by generic_state_close all the same). A state made by
// the kit's _icv_open is such a state in calloc'ed memory; _icv_close releases
// it.
//
// The engine's own members. status, num_non_identical, hex_restored,
// from_enc_udata, to_enc_udata, translit_fn, translit_lib, compose_buf,
// compose_len, hex_buf, hex_len, hex_raw and hex_raw_len belong to the
// engine: a caller reads them (status after a call, num_non_identical) but
// never writes them once the state is open (a pair's reader may hold
// characters in compose_buf, icv/kit.h says how). via_iconvstr is set by the kit's
// _icv_iconvstr only: a state with it converts one string, ends at NUL unless
// CONV_SKIP_NUL, and takes a cut last character as illegal input.
//
// Escapes. A byte written as an escape is "IL--" (illegal input) or "NI--" (a
// character the target lacks) followed by two upper-case hexadecimal digits
// of the byte; one escape per input byte (GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
// GENERIC_NON_ID_UCS4_REPLACE_PREFIX, shared by every descriptor). Under
// CONV_ILLEGAL_RESTORE_HEX / CONV_NON_ID_RESTORE_HEX the reader's escapes of
// the matching kind are turned back into their byte: the source descriptor's
// hex_to_int gives a digit's value (upper or lower case, -1 for no digit), and
// the byte is written raw, past the target's writer.
//
// Flags and the plug-in. A state whose flags hold CONV_NON_ID_TRANSLIT at
// generic_state_open takes one reference to the plug-in; the kit's
// _icv_open_attr and _icv_iconvctl (REQ_SET_FLAGS, REQ_SET_TRANSLIT) take it
// when a flag change switches transliteration on later, never in a conversion
// call. Switching it off keeps the reference until the close, which releases
// it. A missing plug-in only leaves transliteration unavailable: those
// characters get the replacement.
#ifndef ICV_ENGINE_H
#define ICV_ENGINE_H

#include "icv/icv_assert.h"
#include "icv/icv_types.h"

#include <cstddef>
#include <cstdint>

// The replacement text and the escape prefixes every descriptor shares, as
// UCS-4 values: "?", "NI--" and "IL--".
extern const uint32_t GENERIC_UCS4_NON_ID_CHARS[1];
extern const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[4];
extern const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[4];
// The value of an escape's digit: 0-15 for "0"-"9", "A"-"F" and "a"-"f", -1
// for anything else; a descriptor whose incs are Unicode or ASCII values uses
// it as its hex_to_int.
int ascii_hex_to_int(uint32_t inc);

// The first seven members of such a descriptor, as designated initialisers:
//     const encoding_desc my_desc = {ICV_SHARED_TEXT_MEMBERS, .init_udata = ..., ...};
#define ICV_SHARED_TEXT_MEMBERS                                                                    \
    .non_id_chars = GENERIC_UCS4_NON_ID_CHARS,                                                     \
    .non_id_chars_len = sizeof GENERIC_UCS4_NON_ID_CHARS,                                          \
    .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,                                           \
    .non_id_prefix_len = sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,                                \
    .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,                                         \
    .illegal_prefix_len = sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,                              \
    .hex_to_int = ascii_hex_to_int

// The descriptor of a charset that keeps no private data and has no shift
// states or wide-character form: its four operations, the rest shared or
// null.
//     extern "C" const encoding_desc my_desc =
//         ICV_PLAIN_DESC(read_my_char, output_my_char, my_inc_to_ucs4, ucs4_to_my_inc);
#define ICV_PLAIN_DESC(READ, OUTPUT, TO_UCS4, TO_INC)                                              \
    {                                                                                              \
        ICV_SHARED_TEXT_MEMBERS,                                                                   \
            .init_udata = nullptr, .save_udata = nullptr, .restore_udata = nullptr,                \
            .read_char = READ, .read_wchar = nullptr, .output_char = OUTPUT,                       \
            .output_wchar = nullptr, .reset_shift = nullptr, .inc_to_ucs4 = TO_UCS4,               \
            .ucs4_to_inc = TO_INC,                                                                 \
    }

// Room of the loop's staging area, in incs.
constexpr int GENERIC_STAGE_INCS = 128;
// Room of the loop's UCS-4 area, in values.
constexpr int GENERIC_UCS4_VALUES = 8;
constexpr int32_t GENERIC_RESTORE_FLAGS = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

// Whether escapes in the input are turned back into bytes. A restored escape
// is one raw byte, which has no place in a stream of wide characters: there
// the escape text is converted like any other text.
inline bool restores_escapes(const conv_state *st) {
    return (st->flags & GENERIC_RESTORE_FLAGS) != 0 && !st->to_wchar;
}

// A pair converted by a loop compiled for it: the engine uses it for states
// that read `from` and write `to` as bytes with nothing else switched on (no
// wide characters, composition or direct_conv).
struct generic_pair_loop {
    const encoding_desc *from;
    const encoding_desc *to;
    size_t (*convert)(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft);
};

// Whether a compiled loop serves the state: its pair, on none of the
// descriptor path's own mechanisms (wide characters, a direct conversion,
// composition).
inline bool generic_pair_serves(const generic_pair_loop &pair, const conv_state *st) {
    return st->from_enc == pair.from && st->to_enc == pair.to && !st->from_wchar && !st->to_wchar &&
           st->direct_conv == nullptr && st->compose_tab == nullptr;
}

// Whether a module's conversion call on handle cd goes straight into the
// loop of its own pair: a call with input, on a state that loop serves.
inline bool generic_module_direct(const generic_pair_loop &pair, const void *cd, char **inbuf) {
    return cd != nullptr && inbuf != nullptr && *inbuf != nullptr &&
           generic_pair_serves(pair, static_cast<const conv_state *>(cd));
}

// The compiled loops a caller of the engine offers it: a module its own
// pair's, the gconv module those of its steps.
struct generic_pair_list {
    const generic_pair_loop *const *loops;
    size_t count;
};

// The compiled loop of the list for the state's pair, or null when the
// descriptor path must serve it.
const generic_pair_loop *generic_pair_loop_for(const generic_pair_list &pairs,
                                               const conv_state *st);

// The engine entry points (what _generic_iconv_open, _generic_iconv_close and
// _generic_iconv are), reached without going through an exported name.
int generic_state_open(conv_state *st);
void generic_state_close(conv_state *st);
// One conversion call or, with a null *inbuf, a reset; a state of a pair of
// the list goes through its compiled loop.
size_t generic_iconv_with(const generic_pair_list &pairs, conv_state *st, char **inbuf,
                          size_t *inbytesleft, char **outbuf, size_t *outbytesleft);

// The bodies of the module entry points the kit makes for a pair (icv/kit.h):
// `pair` names the module's two descriptors and its compiled loop. A handle
// is a conv_state in calloc'ed memory; the open functions return
// ICV_MODULE_OPEN_FAILED with errno set.
void *generic_open_pair(const encoding_desc *from, const encoding_desc *to);
void *generic_open_attr(const generic_pair_loop &pair, int flags);
size_t generic_module_iconv(const generic_pair_loop &pair, void *cd, char **inbuf,
                            size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
void generic_module_close(void *cd);
int generic_module_iconvctl(void *cd, int request, void *arg);
size_t generic_module_iconvstr(const generic_pair_loop &pair, char *in_str, size_t *in_len,
                               char *out_str, size_t *out_len, int str_flags);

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

// What the compiled loop (icv/engine_loop.h) calls in the engine.
// Drops the first `count` characters held in compose_buf once what they
// became has been written.
void compose_drop(conv_state *st, uint32_t count);

#endif /* ICV_ENGINE_H */
