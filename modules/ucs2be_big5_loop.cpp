// The bulk path of UCS-2BE -> BIG5: plain characters through the block
// kernels and the table, before the engine's full step takes over.
#include "ucs2be_big5_pair.h"

#include "big5_lacking.h"
#include "big5_store_index.h"
#include "kernels/bulk_kernel.h"

#include <algorithm>

namespace {

constexpr size_t UNIT = 2;

// A run of characters of the table, as far as input and room allow; false
// when it stopped at a character that needs the full step (or no room for
// the next one), true when it stopped at ASCII or at the end of the input.
bool table_run(const unsigned char **inp, const unsigned char *in_end, unsigned char **outp,
               const unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    const size_t units = std::min<size_t>((in_end - in) / UNIT, (out_end - out) / 2);
    const unsigned char *const run_end = in + units * UNIT;
    bool more = true;
    while (in < run_end) {
        const uint32_t unit = static_cast<uint32_t>(in[0] << 8 | in[1]);
        if (unit < MSB) {
            break;
        }
        const uint16_t code = big5_forward_index.code[unit];
        if (code == 0) {
            more = false;
            break;
        }
        out[0] = static_cast<unsigned char>(code >> 8);
        out[1] = static_cast<unsigned char>(code);
        in += UNIT;
        out += 2;
    }
    if (in == run_end && in < in_end && out_end - out < 2) {
        more = false; // the next character may need two bytes that are not there
    }
    *inp = in;
    *outp = out;
    return more;
}

// Deals with the character at *in when it is one BIG5 lacks and the policy
// allows; false when the full step must take it.
bool replace_lacking(conv_state *st, const unsigned char **in, unsigned char **out,
                     lacking_policy lacking) {
    const uint32_t unit = static_cast<uint32_t>((*in)[0] << 8 | (*in)[1]);
    if (lacking == lacking_policy::full_step || unit < MSB || big5_forward_index.code[unit] != 0 ||
        ucs2_is_illegal(unit) || unit == 0xFEFF) {
        return false;
    }
    ++st->num_non_identical;
    if (lacking == lacking_policy::replace) {
        *(*out)++ = static_cast<unsigned char>(big5_desc.non_id_chars[0]);
    }
    *in += UNIT;
    return true;
}

// Whole blocks through the kernel chosen for this CPU; the characters after
// them are left to the caller's loop.
void run_kernel(conv_state *st, const unsigned char **in, const unsigned char *in_end,
                unsigned char **out, unsigned char *out_end, lacking_policy lacking) {
    const bulk_kernel &kernel = kernel_active();
    const ptrdiff_t min_bytes = kernel_min_block_bytes[static_cast<int>(kernel.level)];
    if (in_end - *in < min_bytes || out_end - *out < min_bytes) {
        return;
    }
    kernel_cursor c{*in, in_end, *out, out_end, 0};
    kernel.run(&c, {st->via_iconvstr != 0, kernel_lacking_of(lacking)});
    st->num_non_identical += c.non_identical;
    *in = c.in;
    *out = c.out;
}

// Settles the byte-order word as the first read of a code unit would, so
// that a call's first character need not take the full step; true when the
// order is big-endian. With no whole unit in the input the word is left for
// the full step, which then reports the cut unit without settling it.
bool settle_byte_order(conv_state *st, const char *in, size_t inbytesleft) {
    auto *word = static_cast<byte_order_word *>(st->from_enc_udata);
    if (!word->endian_set) {
        if (inbytesleft < UNIT) {
            return false;
        }
        set_endianness(word, reinterpret_cast<const unsigned char *>(in));
    }
    return !word->little_endian;
}

} // namespace

// Plain characters (ASCII, characters of the table, and those BIG5 lacks
// under the discard and replacement policies) in one go; the full step takes
// over at anything else, and whenever escapes are being recognised.
void ucs2be_big5_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft) {
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !settle_byte_order(st, *inbuf, *inbytesleft)) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    ucs2be_big5_plain(st, &in, in + (*inbytesleft & ~(UNIT - 1)), &out, out + *outbytesleft);
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}

void ucs2be_big5_plain(conv_state *st, const unsigned char **inp, const unsigned char *in_end,
                       unsigned char **outp, unsigned char *out_end) {
    const bool nul_is_text = !st->via_iconvstr;
    const lacking_policy lacking = lacking_policy_of(st);
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    run_kernel(st, &in, in_end, &out, out_end, lacking);
    while (in < in_end && out < out_end) {
        const uint32_t unit = static_cast<uint32_t>(in[0] << 8 | in[1]);
        if (unit >= MSB) {
            if (table_run(&in, in_end, &out, out_end)) {
                continue;
            }
            if (in == in_end || out == out_end || !replace_lacking(st, &in, &out, lacking)) {
                break;
            }
            continue;
        }
        if (unit == 0 && !nul_is_text) {
            break;
        }
        *out++ = static_cast<unsigned char>(unit);
        in += UNIT;
    }
    *inp = in;
    *outp = out;
}
