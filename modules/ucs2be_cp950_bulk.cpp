// The bulk path of UCS-2BE -> CP950: whole blocks through the block kernel
// chosen for this CPU on CP950's store index, and what the kernel leaves (the
// two single bytes above ASCII, the tail) one unit at a time through the
// encode index, before the engine's full step takes over.
#include "cp950_store_index.h"
#include "kernels/bulk_kernel.h"
#include "pairs.h"

namespace {

constexpr size_t UNIT = 2;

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

// The code of the UCS-2BE unit at `in`, 0 for NUL and what CP950 lacks.
uint32_t code_at(const unsigned char *in) {
    return cp950_encode_index.code[in[0] << 8 | in[1]];
}

// Stores a code's one or two bytes; past them. The kernels do the bulk, so
// the branch on the length costs little here, and no byte past the output
// is touched.
unsigned char *put_code(unsigned char *out, uint32_t code) {
    if (code > 0xFF) {
        *out++ = static_cast<unsigned char>(code >> 8);
    }
    *out++ = static_cast<unsigned char>(code);
    return out;
}

// The two policies for a character CP950 lacks that need neither its bytes
// nor the plug-in are done here, counted as the full step counts them; the
// others are left to the full step.
enum class lacking_policy { full_step, discard, replace };

lacking_policy lacking_policy_of(const conv_state *st) {
    switch (non_id_policy_of(st->flags)) {
    case non_id_policy::discard:
        return lacking_policy::discard;
    case non_id_policy::replace:
        // The replacement text must be one single-byte character.
        return cp950_desc.non_id_chars_len == ICV_VALUE_BYTES && cp950_desc.non_id_chars[0] < 0x80
                   ? lacking_policy::replace
                   : lacking_policy::full_step;
    case non_id_policy::hex:
    case non_id_policy::translit:
        break;
    }
    return lacking_policy::full_step;
}

// The policy as the block kernels take it. They write the replacement byte
// of the store index, so any other replacement text is left to the units
// loop.
kernel_policy kernel_policy_of(const conv_state *st, lacking_policy lacking) {
    kernel_lacking k = kernel_lacking::full_step;
    if (lacking == lacking_policy::discard) {
        k = kernel_lacking::discard;
    } else if (lacking == lacking_policy::replace &&
               cp950_desc.non_id_chars[0] == BIG5_STORE_REPLACEMENT) {
        k = kernel_lacking::replace;
    }
    return {st->via_iconvstr != 0, k, &cp950_store_index};
}

// Deals with the unit at `in`, which has no code, when it is a character
// CP950 lacks and the policy allows; false when the full step must take it
// (NUL, the byte-order mark, what UCS-2 makes illegal, other policies).
bool replace_lacking(conv_state *st, const unsigned char *in, unsigned char **out,
                     lacking_policy lacking) {
    const uint32_t unit = static_cast<uint32_t>(in[0] << 8 | in[1]);
    if (lacking == lacking_policy::full_step || unit == 0 || unit == 0xFEFF ||
        ucs2_is_illegal(unit)) {
        return false;
    }
    ++st->num_non_identical;
    if (lacking == lacking_policy::replace) {
        *(*out)++ = static_cast<unsigned char>(cp950_desc.non_id_chars[0]);
    }
    return true;
}

// Whole blocks through the kernel, as far as they go; it stops at the tail
// and at a unit it leaves to others.
void run_kernel(conv_state *st, const bulk_kernel &k, const kernel_policy &policy,
                const unsigned char **in, const unsigned char *in_end, unsigned char **out,
                unsigned char *out_end) {
    // With less input or room than its smallest block it converts nothing.
    const ptrdiff_t min_bytes = kernel_min_block_bytes[static_cast<int>(k.level)];
    if (in_end - *in < min_bytes || out_end - *out < min_bytes) {
        return;
    }
    kernel_cursor c{*in, in_end, *out, out_end, 0};
    k.run(&c, policy);
    st->num_non_identical += c.non_identical;
    *in = c.in;
    *out = c.out;
}

// One unit through the encode index (two bytes of room); false when the
// full step must take it: NUL in a one-shot conversion, or a unit without a
// code that replace_lacking refuses.
bool convert_unit(conv_state *st, const unsigned char **in, unsigned char **out,
                  lacking_policy lacking) {
    const uint32_t code = code_at(*in);
    if (code != 0) {
        *out = put_code(*out, code);
    } else if (**in == 0 && (*in)[1] == 0 && !st->via_iconvstr) {
        *(*out)++ = 0; // NUL is text but in a one-shot conversion
    } else if (!replace_lacking(st, *in, out, lacking)) {
        return false;
    }
    *in += UNIT;
    return true;
}

} // namespace

// Plain characters, and those CP950 lacks under the discard and replacement
// policies, in one go; the full step takes over at anything else (the
// byte-order mark, surrogates, NUL in a one-shot conversion), and whenever
// escapes are being recognised.
void ucs2be_cp950_bulk::run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft) {
    if ((st->flags & GENERIC_RESTORE_FLAGS) || !settle_byte_order(st, *inbuf, *inbytesleft)) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    const unsigned char *const in_end = in + (*inbytesleft & ~(UNIT - 1));
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    unsigned char *const out_end = out + *outbytesleft;
    const lacking_policy lacking = lacking_policy_of(st);
    const kernel_policy policy = kernel_policy_of(st, lacking);
    const bulk_kernel &kernel = kernel_active();
    // The kernel again after each unit it left here: CP950's single bytes
    // come one at a time in text that has them. The last byte of room is
    // left to the full step.
    for (;;) {
        run_kernel(st, kernel, policy, &in, in_end, &out, out_end);
        if (in == in_end || out_end - out < 2 || !convert_unit(st, &in, &out, lacking)) {
            break;
        }
    }
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}
