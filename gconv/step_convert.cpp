// The engine on a state that lives for one call of a step.
#include "step_convert.h"

#include "UCS-2.h"
#include "escape_runs.h"
#include "gconv_pairs.h"
#include "held_escape.h"
#include "hkscs_sequences.h"
#include "icv/engine.h"
#include "internal_ucs4.h"

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <gconv.h>

namespace {

// The state of one call, with room for the descriptors' private data (the
// UCS-2 reader's byte-order word) so that nothing is allocated.
struct call_state {
    conv_state st{};
    alignas(8) unsigned char from_block[BYTE_ORDER_BLOCK]{};
    alignas(8) unsigned char to_block[BYTE_ORDER_BLOCK]{};

    explicit call_state(const step_call &call) {
        st.from_enc = call.config->from;
        st.to_enc = call.config->to;
        st.flags = call.flags;
        st.translit_fn = call.config->translit_fn;
        init_block(st.from_enc, from_block, &st.from_enc_udata);
        init_block(st.to_enc, to_block, &st.to_enc_udata);
        if (st.to_enc == &ucs2be_desc) {
            // glibc's UCS-2BE has no byte-order mark, and a step keeps
            // nothing between calls to know where a stream begins.
            assign_endianness(static_cast<byte_order_word *>(st.to_enc_udata));
        }
    }

    // The descriptors' private data is at most one 8-byte block, which
    // init_udata fills in place when it is given one.
    static void init_block(const encoding_desc *desc, unsigned char *block, void **udata) {
        if (desc->init_udata != nullptr) {
            *udata = block;
            desc->init_udata(udata);
        }
    }
};

// The length of the illegal character at `in`, as the source reads it.
size_t illegal_char_length(conv_state *st, const unsigned char *in, size_t left) {
    uint32_t inc = ICV_INC_NONE;
    st->status = 0;
    const size_t len = st->from_enc->read_char(st, in, left, &inc);
    st->status = 0;
    st->hex_raw_len = 0;
    return len;
}

// Into UCS-2BE the engine recognises the escapes itself, and its candidate
// is carried from call to call in the descriptor's state.
bool engine_holds(const step_call &call) {
    return (call.flags & GENERIC_RESTORE_FLAGS) != 0;
}

void load_engine_candidate(const step_call &call, conv_state *st) {
    if (engine_holds(call)) {
        st->hex_len = static_cast<int32_t>(held_engine_load(*call.held, st->hex_buf));
    }
}

void save_engine_candidate(const step_call &call, const conv_state *st) {
    if (engine_holds(call)) {
        held_engine_save(call.held, st->hex_buf, static_cast<size_t>(st->hex_len));
    }
}

int engine_steps(const step_call &call, conv_state *st, const unsigned char **in,
                 const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                 size_t *irreversible, bool *dropped) {
    for (;;) {
        auto *inp = reinterpret_cast<char *>(const_cast<unsigned char *>(*in));
        auto *outp = reinterpret_cast<char *>(*out);
        size_t in_left = static_cast<size_t>(in_end - *in);
        size_t out_left = static_cast<size_t>(out_end - *out);
        if (in_left == 0) {
            return __GCONV_EMPTY_INPUT;
        }
        const size_t ret =
            generic_iconv_with(gconv_pair_loops, st, &inp, &in_left, &outp, &out_left);
        *in = reinterpret_cast<const unsigned char *>(inp);
        *out = reinterpret_cast<unsigned char *>(outp);
        *irreversible += st->num_non_identical;
        if ((call.flags & CONV_NON_ID_DISCARD) && st->num_non_identical != 0) {
            *dropped = true;
        }
        if (ret != static_cast<size_t>(-1)) {
            return in_left == 0 ? __GCONV_EMPTY_INPUT : __GCONV_FULL_OUTPUT;
        }
        if (st->status == E2BIG) {
            return __GCONV_FULL_OUTPUT;
        }
        if (st->status != EILSEQ) {
            return __GCONV_INCOMPLETE_INPUT;
        }
        if (!call.ignore) {
            return __GCONV_ILLEGAL_INPUT;
        }
        const size_t len = illegal_char_length(st, *in, in_left);
        if (len == 0) {
            return __GCONV_INCOMPLETE_INPUT;
        }
        *in += len;
        ++*irreversible;
        *dropped = true;
    }
}

int engine_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                   unsigned char **out, unsigned char *out_end, size_t *irreversible,
                   bool *dropped) {
    call_state state(call);
    conv_state *st = &state.st;
    load_engine_candidate(call, st);
    const int status = engine_steps(call, st, in, in_end, out, out_end, irreversible, dropped);
    save_engine_candidate(call, st);
    return status;
}

// Values of restored escapes written at a time.
constexpr size_t RUN_VALUES = 16;

// Room for the values of a run, at least one: a run is read to know whether
// it forms a character before room is asked for.
size_t run_room(const unsigned char *out, const unsigned char *out_end) {
    return std::max<size_t>(
        1, std::min(RUN_VALUES, static_cast<size_t>(out_end - out) / INTERNAL_UNIT));
}

bool has_room(const unsigned char *out, const unsigned char *out_end, size_t values) {
    return static_cast<size_t>(out_end - out) >= values * INTERNAL_UNIT;
}

void write_values(const uint32_t *values, size_t count, unsigned char **out) {
    memcpy(*out, values, count * INTERNAL_UNIT);
    *out += count * INTERNAL_UNIT;
}

// The text held from the calls before, followed by the input, as far as
// the escapes held can reach into it: the held text is read as though the
// input went on from it, character by character where it is text.
int resume_held_run(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                    unsigned char **out, unsigned char *out_end) {
    const held_run held = held_run_load(*call.held);
    if (held.len == 0) {
        return __GCONV_EMPTY_INPUT;
    }
    const int32_t restore = call.config->internal_restore_flags;
    // Four escapes decide any run that begins in the held text.
    constexpr size_t REACH = 4 * ESCAPE_BYTES;
    unsigned char text[HELD_RUN_BYTES + REACH];
    const size_t more = std::min(REACH, static_cast<size_t>(in_end - *in));
    memcpy(text, held.text, held.len);
    memcpy(text + held.len, *in, more);
    const unsigned char *const end = text + held.len + more;
    size_t at = held.written;
    while (at < held.len) {
        uint32_t values[RUN_VALUES];
        const escape_run run =
            read_escape_run(text + at, end, restore, run_room(*out, out_end), values);
        if (run.cut) {
            // The input ended within the escapes again: all of it is held.
            held_run_save(call.held, text + at, static_cast<size_t>(end - text) - at, 0);
            *in = in_end;
            return __GCONV_EMPTY_INPUT;
        }
        if (!has_room(*out, out_end, std::max<size_t>(run.count, 1))) {
            held_run_save(call.held, text, held.len, at);
            return __GCONV_FULL_OUTPUT;
        }
        if (run.count != 0) {
            write_values(values, run.count, out);
            at += run.escapes * ESCAPE_BYTES;
        } else {
            const uint32_t value = text[at++]; // ASCII, as BIG5 reads it
            write_values(&value, 1, out);
        }
    }
    held_clear(call.held);
    *in += at - held.len;
    return __GCONV_EMPTY_INPUT;
}

// Reading into INTERNAL with escapes to restore: the text between them goes
// through the engine, and each run of escapes becomes the characters it forms.
int restoring_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                      unsigned char **out, unsigned char *out_end, size_t *irreversible,
                      bool *dropped) {
    const int resumed = resume_held_run(call, in, in_end, out, out_end);
    if (resumed != __GCONV_EMPTY_INPUT) {
        return resumed;
    }
    const int32_t restore = call.config->internal_restore_flags;
    while (*in < in_end) {
        const unsigned char *escape = find_escape(call.config->from, *in, in_end, restore);
        // An escape run that forms no character is text, as is what precedes it.
        uint32_t values[RUN_VALUES];
        const escape_run run =
            escape == *in ? read_escape_run(*in, in_end, restore, run_room(*out, out_end), values)
                          : escape_run{};
        if (run.cut) {
            held_run_save(call.held, *in, static_cast<size_t>(in_end - *in), 0);
            *in = in_end;
            return __GCONV_EMPTY_INPUT;
        }
        if (run.count != 0) {
            if (!has_room(*out, out_end, run.count)) {
                return __GCONV_FULL_OUTPUT;
            }
            write_values(values, run.count, out);
            *in += run.escapes * ESCAPE_BYTES;
            continue;
        }
        const unsigned char *text_end = escape == *in ? *in + ESCAPE_BYTES : escape;
        const int status = engine_convert(call, in, text_end, out, out_end, irreversible, dropped);
        if (status == __GCONV_INCOMPLETE_INPUT && text_end < in_end) {
            // A lead byte before an escape: illegal on its own, as the
            // decoder reads a lead byte followed by ASCII.
            if (!call.ignore) {
                return __GCONV_ILLEGAL_INPUT;
            }
            ++*in;
            ++*irreversible;
            *dropped = true;
            continue;
        }
        if (status != __GCONV_EMPTY_INPUT) {
            return status;
        }
    }
    return __GCONV_EMPTY_INPUT;
}

// Writes a code of BIG5-HKSCS; false when it does not fit.
bool write_code(uint32_t code, unsigned char **out, const unsigned char *out_end) {
    const size_t len = code > 0xFF ? 2 : 1;
    if (static_cast<size_t>(out_end - *out) < len) {
        return false;
    }
    if (len == 2) {
        *(*out)++ = static_cast<unsigned char>(code >> 8);
    }
    *(*out)++ = static_cast<unsigned char>(code);
    return true;
}

// A letter held from the call before is written with the mark that begins
// the input as their one code, or alone before anything else.
int resume_held_letter(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                       unsigned char **out, unsigned char *out_end) {
    const uint32_t letter = held_value_load(*call.held);
    if (letter == 0 || *in == in_end) {
        return __GCONV_EMPTY_INPUT;
    }
    if (in_end - *in < static_cast<ptrdiff_t>(INTERNAL_UNIT)) {
        return __GCONV_INCOMPLETE_INPUT; // the value that decides is cut
    }
    bool joined = false;
    if (!write_code(hkscs_letter_code(letter, internal_load(*in), &joined), out, out_end)) {
        return __GCONV_FULL_OUTPUT;
    }
    held_clear(call.held);
    if (joined) {
        *in += INTERNAL_UNIT;
    }
    return __GCONV_EMPTY_INPUT;
}

// Writing BIG5-HKSCS: the engine reads a letter and its mark as one
// character, and takes a letter that ends the input for cut input, since the
// mark may begin the next call. The step consumes and holds such a letter.
int joining_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                    unsigned char **out, unsigned char *out_end, size_t *irreversible,
                    bool *dropped) {
    const int resumed = resume_held_letter(call, in, in_end, out, out_end);
    if (resumed != __GCONV_EMPTY_INPUT) {
        return resumed;
    }
    const int status = engine_convert(call, in, in_end, out, out_end, irreversible, dropped);
    if (status == __GCONV_INCOMPLETE_INPUT && in_end - *in == INTERNAL_UNIT &&
        hkscs_is_letter(internal_load(*in))) {
        held_value_save(call.held, internal_load(*in));
        *in = in_end;
        return __GCONV_EMPTY_INPUT;
    }
    return status;
}

// The code of the letter held, written alone: 0 when none is held.
uint32_t held_letter_code(const step_call &call) {
    if (!call.config->joins_sequences) {
        return 0;
    }
    const uint32_t letter = held_value_load(*call.held);
    return letter != 0 ? big5hkscs_encode_lookup(letter) : 0;
}

// The held text from where its writing reached, ASCII characters each.
size_t held_text(const step_call &call, unsigned char *text) {
    if (call.config->internal_restore_flags != 0) {
        const held_run run = held_run_load(*call.held);
        memcpy(text, run.text + run.written, run.len - run.written);
        return run.len - run.written;
    }
    uint32_t chars[HELD_ENGINE_CHARS];
    const size_t count = held_engine_load(*call.held, chars);
    for (size_t i = 0; i < count; ++i) {
        text[i] = static_cast<unsigned char>(chars[i]);
    }
    return count;
}

// The first `count` characters of the held text are written.
void drop_held(const step_call &call, size_t count) {
    if (call.config->internal_restore_flags != 0) {
        const held_run run = held_run_load(*call.held);
        held_run_save(call.held, run.text, run.len, run.written + count);
        return;
    }
    uint32_t chars[HELD_ENGINE_CHARS];
    const size_t held = held_engine_load(*call.held, chars);
    held_engine_save(call.held, chars + count, held - count);
}

// Reading: the value of a character that the next step did not take goes
// out before anything else.
int write_held_value(const step_call &call, unsigned char **out, const unsigned char *out_end) {
    const uint32_t value = held_value_load(*call.held);
    if (value == 0) {
        return __GCONV_EMPTY_INPUT;
    }
    if (!has_room(*out, out_end, 1)) {
        return __GCONV_FULL_OUTPUT;
    }
    write_values(&value, 1, out);
    held_clear(call.held);
    return __GCONV_EMPTY_INPUT;
}

} // namespace

int step_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                 unsigned char **out, unsigned char *out_end, size_t *irreversible, bool *dropped) {
    if (call.config->joins_sequences) {
        return joining_convert(call, in, in_end, out, out_end, irreversible, dropped);
    }
    const int held = write_held_value(call, out, out_end);
    if (held != __GCONV_EMPTY_INPUT) {
        return held;
    }
    if (call.config->internal_restore_flags != 0) {
        return restoring_convert(call, in, in_end, out, out_end, irreversible, dropped);
    }
    return engine_convert(call, in, in_end, out, out_end, irreversible, dropped);
}

void step_hold_rest_of_char(const step_call &call, const unsigned char **in,
                            const unsigned char *in_end, size_t taken, size_t *irreversible,
                            bool *dropped) {
    conv_state st{};
    st.from_enc = call.config->from;
    uint32_t inc = 0;
    const size_t len = st.from_enc->read_char(&st, *in, static_cast<size_t>(in_end - *in), &inc);
    unsigned char values[2 * INTERNAL_UNIT];
    unsigned char *out = values;
    const unsigned char *next = *in;
    step_convert(call, &next, *in + len, &out, values + sizeof values, irreversible, dropped);
    // Only a character of two values is taken in part, and by one of them.
    if (len != 0 && next == *in + len && taken == INTERNAL_UNIT &&
        out == values + 2 * INTERNAL_UNIT) {
        *in = next;
        held_value_save(call.held, internal_load(values + INTERNAL_UNIT));
    }
}

bool step_holds(const step_call &call) {
    if (call.config->joins_sequences) {
        return held_letter_code(call) != 0;
    }
    unsigned char text[HELD_RUN_BYTES];
    return held_value_load(*call.held) != 0 || held_text(call, text) != 0;
}

int step_write_held(const step_call &call, unsigned char **out, unsigned char *out_end) {
    if (call.config->joins_sequences) {
        if (!write_code(held_letter_code(call), out, out_end)) {
            return __GCONV_FULL_OUTPUT;
        }
        held_clear(call.held);
        return __GCONV_EMPTY_INPUT;
    }
    if (held_value_load(*call.held) != 0) {
        return write_held_value(call, out, out_end);
    }
    unsigned char text[HELD_RUN_BYTES];
    const size_t len = held_text(call, text);
    const auto unit = static_cast<size_t>(call.config->held_unit);
    const size_t fits = std::min(len, static_cast<size_t>(out_end - *out) / unit);
    for (size_t i = 0; i < fits; ++i) {
        // A character of glibc's internal form, or a UCS-2BE code unit.
        const uint32_t value = text[i];
        if (unit == INTERNAL_UNIT) {
            memcpy(*out, &value, INTERNAL_UNIT);
        } else {
            (*out)[0] = 0;
            (*out)[1] = text[i];
        }
        *out += unit;
    }
    drop_held(call, fits);
    return fits == len ? __GCONV_EMPTY_INPUT : __GCONV_FULL_OUTPUT;
}

void step_hold_untaken(const step_call &call, const mbstate_t &before, size_t taken) {
    *call.held = before;
    if (call.config->joins_sequences) {
        // The letter's code is held again unless all of it was taken.
        if (taken >= 2) {
            held_clear(call.held);
        }
        return;
    }
    if (held_value_load(before) != 0) {
        if (taken >= INTERNAL_UNIT) {
            held_clear(call.held);
        }
        return;
    }
    drop_held(call, taken / static_cast<size_t>(call.config->held_unit));
}
