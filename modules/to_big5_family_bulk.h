// The bulk paths from the Unicode forms into BIG5 and its variants (CP950,
// BIG5-HKSCS): UTF-8 through the UTF-8 kernels and UCS-2 of either byte
// order through the block kernels, each over the target's store index;
// UCS-4LE packed to UCS-2 a stage at a time for the block kernels; and
// ISO-8859-1 as runs of ASCII. What a block kernel leaves goes one character
// at a time through the target's encoder. The characters the target lacks
// are discarded or replaced here under those two policies; the full step
// takes anything else, and everything while escapes are being recognised.
// (UCS-2BE -> BIG5 has a path of its own, ucs2_big5_plain.h.)
#ifndef MODULES_TO_BIG5_FAMILY_BULK_H
#define MODULES_TO_BIG5_FAMILY_BULK_H

#include "BIG5-HKSCS.h"
#include "BIG5.h"
#include "CP950.h"
#include "UCS-2.h"
#include "UCS-LE.h"
#include "big5_lacking.h"
#include "cp950_store_index.h"
#include "hkscs_letter_reader.h"
#include "kernel_bulk.h"
#include "kernels/bulk_kernel.h"
#include "kernels/pack_kernel.h"
#include "kernels/unit_order.h"
#include "kernels/utf8_kernel.h"

#include <algorithm>
#include <cstring>

// BIG5 or a variant as the target of these bulk paths: its descriptor, the
// store index the kernels write through, the code of a value (0: none to
// write here), whether the pair's reader joins the value with what follows
// (so the full step takes it) and whether the reader holds a character from
// an earlier call.
template <class Writer> struct big5_family_target;

template <> struct big5_family_target<big5_writer> {
    static constexpr const encoding_desc &desc = big5_desc;
    static const big5_store_index_t &store() { return big5_store_index; }
    static uint32_t code_of(uint32_t value) { return big5_index_lookup(value); }
    static bool reader_joins(uint32_t) { return false; }
    static bool reader_holds(const conv_state *) { return false; }
};

template <> struct big5_family_target<cp950_writer> {
    static constexpr const encoding_desc &desc = cp950_desc;
    static const big5_store_index_t &store() { return cp950_store_index; }
    static uint32_t code_of(uint32_t value) { return cp950_encode_lookup(value); }
    static bool reader_joins(uint32_t) { return false; }
    static bool reader_holds(const conv_state *) { return false; }
};

// U+00CA and U+00EA may begin a sequence with the mark after them: the
// reader joins them in the full step (the store index has them so too).
template <> struct big5_family_target<big5hkscs_writer> {
    static constexpr const encoding_desc &desc = big5hkscs_desc;
    static const big5_store_index_t &store() { return big5hkscs_store_index; }
    static uint32_t code_of(uint32_t value) {
        return hkscs_is_letter(value) ? 0 : big5hkscs_encode_lookup(value);
    }
    static bool reader_joins(uint32_t value) { return hkscs_is_letter(value); }
    static bool reader_holds(const conv_state *st) { return hkscs_letter_held(st); }
};

template <class Writer>
concept big5_family_writer = requires {
    big5_family_target<Writer>::desc;
};

namespace to_family {

// What one bulk call knows of its state.
struct run_state {
    conv_state *st;
    lacking_policy lacking;
    kernel_policy kernel;
};

template <class Target> run_state run_state_of(conv_state *st) {
    const lacking_policy lacking = lacking_policy_of(st, Target::desc);
    return {st,
            lacking,
            {st->via_iconvstr != 0, kernel_lacking_of(lacking, Target::desc), &Target::store()}};
}

// Writes one value above nothing but two bytes of room: ASCII, a code of
// the variant, or what the policy makes of a character it lacks; false when
// the full step must take it (NUL of a one-shot conversion, the byte-order
// mark, what is no character, a letter the reader joins, other policies).
template <class Target> bool put_value(const run_state &run, uint32_t value, unsigned char **out) {
    if (value < 0x80) {
        if (value == 0 && run.kernel.nul_ends_block) {
            return false;
        }
        *(*out)++ = static_cast<unsigned char>(value);
        return true;
    }
    const uint32_t code = Target::code_of(value);
    if (code > 0xFF) {
        *(*out)++ = static_cast<unsigned char>(code >> 8);
    }
    if (code != 0) {
        *(*out)++ = static_cast<unsigned char>(code);
        return true;
    }
    if (run.lacking == lacking_policy::full_step || big5_store_takes_full_step(value) ||
        Target::reader_joins(value)) {
        return false;
    }
    ++run.st->num_non_identical;
    if (run.lacking == lacking_policy::replace) {
        *(*out)++ = static_cast<unsigned char>(Target::desc.non_id_chars[0]);
    }
    return true;
}

// Whole blocks of UCS-2 units through the kernel, as far as they go.
inline void run_kernel(const run_state &run, const bulk_kernel &k, const unsigned char **in,
                       const unsigned char *in_end, unsigned char **out, unsigned char *out_end) {
    // With less input or room than its smallest block it converts nothing.
    const ptrdiff_t min_bytes = kernel_min_block_bytes[static_cast<int>(k.level)];
    if (in_end - *in < min_bytes || out_end - *out < min_bytes) {
        return;
    }
    kernel_cursor c{*in, in_end, *out, out_end, 0};
    k.run(&c, run.kernel);
    run.st->num_non_identical += c.non_identical;
    *in = c.in;
    *out = c.out;
}

template <unit_order Order> uint32_t ucs2_unit_at(const unsigned char *in) {
    return Order == unit_order::big ? static_cast<uint32_t>(in[0] << 8 | in[1])
                                    : static_cast<uint32_t>(in[1] << 8 | in[0]);
}

// The whole UCS-2 units [*in, in_end) into [*out, out_end). The kernel runs
// again after each unit it left here: a variant's single bytes come one at
// a time in text that has them. The last byte of room is left to the full
// step.
template <unit_order Order, class Target>
void ucs2_plain(const run_state &run, const unsigned char **inp, const unsigned char *in_end,
                unsigned char **outp, unsigned char *out_end) {
    const bulk_kernel &kernel = Order == unit_order::big ? kernel_active() : kernel_active_le();
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    for (;;) {
        run_kernel(run, kernel, &in, in_end, &out, out_end);
        if (in == in_end || out_end - out < 2 ||
            !put_value<Target>(run, ucs2_unit_at<Order>(in), &out)) {
            break;
        }
        in += 2;
    }
    *inp = in;
    *outp = out;
}

inline uint32_t ucs4le_value_at(const unsigned char *in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// Values packed as UCS-2BE units at a time: 2 KiB on the stack.
constexpr size_t STAGE_UNITS = 1024;
constexpr size_t UCS4_UNIT = 4;

// The values [*in, in_end) one by one while there is room for two bytes;
// false when it stopped before in_end.
template <class Target>
bool ucs4_values(const run_state &run, const unsigned char **in, const unsigned char *in_end,
                 unsigned char **out, const unsigned char *out_end) {
    while (*in < in_end) {
        if (out_end - *out < 2 || !put_value<Target>(run, ucs4le_value_at(*in), out)) {
            return false;
        }
        *in += UCS4_UNIT;
    }
    return true;
}

// The whole UCS-4LE values [*in, in_end) into [*out, out_end): stages of
// them packed as UCS-2BE units (up to a value above the BMP) through the
// kernel, what it leaves of a stage and a value above the BMP one by one.
template <class Target>
void ucs4le_plain(const run_state &run, const unsigned char **inp, const unsigned char *in_end,
                  unsigned char **outp, unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    while (in < in_end) {
        unsigned char units[STAGE_UNITS * 2];
        const size_t most = std::min(STAGE_UNITS, static_cast<size_t>(in_end - in) / UCS4_UNIT);
        const size_t packed = pack_kernel_active()(in, most, units);
        const unsigned char *u = units;
        run_kernel(run, kernel_active(), &u, units + packed * 2, &out, out_end);
        in += static_cast<size_t>(u - units) / 2 * UCS4_UNIT;
        const unsigned char *const stage_end = in + static_cast<size_t>(units + packed * 2 - u) * 2;
        if (!ucs4_values<Target>(run, &in, stage_end, &out, out_end)) {
            break;
        }
        // The value above the BMP that ended the stage.
        if (packed < most && !ucs4_values<Target>(run, &in, in + UCS4_UNIT, &out, out_end)) {
            break;
        }
    }
    *inp = in;
    *outp = out;
}

// ISO-8859-1 [*in, in_end) into [*out, out_end): runs of ASCII copied as
// they are, the other characters looked up one at a time.
template <class Target>
void latin1_plain(const run_state &run, const unsigned char **inp, const unsigned char *in_end,
                  unsigned char **outp, unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    for (;;) {
        const auto room = static_cast<size_t>(std::min(in_end - in, out_end - out));
        const size_t ascii = ascii_prefix(in, room, run.kernel.nul_ends_block);
        memcpy(out, in, ascii);
        in += ascii;
        out += ascii;
        if (ascii == room || *in < 0x80 || out_end - out < 2 ||
            !put_value<Target>(run, *in, &out)) {
            break; // input or room used up, a NUL, or a character for the full step
        }
        ++in;
    }
    *inp = in;
    *outp = out;
}

} // namespace to_family

// The bulk path of a Unicode form into BIG5 or a variant; Plain is one of
// the functions above, Unit the bytes of the form's code unit. UCS-2BE
// settles its byte order first (SettlesOrder), and runs on when it is
// big-endian.
template <class Writer, size_t Unit,
          void (*Plain)(const to_family::run_state &, const unsigned char **, const unsigned char *,
                        unsigned char **, unsigned char *),
          bool SettlesOrder = false>
struct to_family_bulk {
    using target = big5_family_target<Writer>;

    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        if (target::reader_holds(st)) {
            return; // the held letter goes out first, joined with a mark or alone
        }
        icv::run_bulk(st, inbuf, inbytesleft, outbuf, outbytesleft, Unit,
                      [st](const unsigned char **in, const unsigned char *in_end,
                           unsigned char **out, unsigned char *out_end) {
                          if (SettlesOrder &&
                              !ucs2_settle_byte_order(st, *in, static_cast<size_t>(in_end - *in))) {
                              return;
                          }
                          Plain(to_family::run_state_of<target>(st), in, in_end, out, out_end);
                      });
    }
};

template <class Writer>
using ucs2be_to_family_bulk =
    to_family_bulk<Writer, 2, to_family::ucs2_plain<unit_order::big, big5_family_target<Writer>>,
                   true>;
template <class Writer>
using ucs2le_to_family_bulk =
    to_family_bulk<Writer, 2,
                   to_family::ucs2_plain<unit_order::little, big5_family_target<Writer>>>;
template <class Writer>
using ucs4le_to_family_bulk =
    to_family_bulk<Writer, 4, to_family::ucs4le_plain<big5_family_target<Writer>>>;
template <class Writer>
using latin1_to_family_bulk =
    to_family_bulk<Writer, 1, to_family::latin1_plain<big5_family_target<Writer>>>;

// UTF-8 through the UTF-8 kernels: ASCII, characters of the target's
// store index, and those the target lacks under the discard and replacement
// policies.
template <class Writer> struct utf8_to_family_bulk {
    using target = big5_family_target<Writer>;

    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        if (target::reader_holds(st)) {
            return; // the held letter goes out first, joined with a mark or alone
        }
        const kernel_lacking lacking =
            kernel_lacking_of(lacking_policy_of(st, target::desc), target::desc);
        run_kernel_bulk(
            st, inbuf, inbytesleft, outbuf, outbytesleft, [st, lacking](kernel_cursor *c) {
                utf8_big5_kernel_active()(c, {st->via_iconvstr != 0, lacking, &target::store()});
            });
    }
};

#endif
