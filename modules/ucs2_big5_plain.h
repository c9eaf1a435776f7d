// The plain characters of UCS-2 -> BIG5 in one go, for the bulk paths of
// UCS-2BE -> BIG5 and UCS-2LE -> BIG5 (the pair on a Python str's storage):
// whole blocks through the kernel chosen for this CPU, then runs of table
// characters and of ASCII; characters BIG5 lacks under the discard and
// replacement policies. The byte order is a template parameter.
#ifndef MODULES_UCS2_BIG5_PLAIN_H
#define MODULES_UCS2_BIG5_PLAIN_H

#include "BIG5.h"
#include "UCS-2.h"
#include "big5_lacking.h"
#include "icv/kit.h"
#include "kernels/bulk_kernel.h"

#include <algorithm>
#include <iterator>

namespace ucs2_big5 {

constexpr size_t UNIT = 2;

template <unit_order Order> inline uint32_t unit_at(const unsigned char *in) {
    return Order == unit_order::big ? static_cast<uint32_t>(in[0] << 8 | in[1])
                                    : static_cast<uint32_t>(in[1] << 8 | in[0]);
}

template <unit_order Order> inline const bulk_kernel &kernel() {
    if constexpr (Order == unit_order::big) {
        return kernel_active();
    } else {
        return kernel_active_le();
    }
}

// A run of characters of the table, as far as input and room allow; false
// when it stopped at a character that needs the full step (or no room for
// the next one), true when it stopped at ASCII or at the end of the input.
template <unit_order Order>
bool table_run(const unsigned char **inp, const unsigned char *in_end, unsigned char **outp,
               const unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    const size_t units = std::min<size_t>((in_end - in) / UNIT, (out_end - out) / 2);
    const unsigned char *const run_end = in + units * UNIT;
    bool more = true;
    while (in < run_end) {
        const uint32_t unit = unit_at<Order>(in);
        if (unit < ASCII_END) {
            break;
        }
        const uint16_t code = big5_encode_index.code[unit];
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
// allows; false when the full step must take it (U+FEFF among them, which
// UCS-2BE reads as the byte-order mark).
template <unit_order Order>
bool replace_lacking(conv_state *st, const unsigned char **in, unsigned char **out,
                     lacking_policy lacking) {
    const uint32_t unit = unit_at<Order>(*in);
    if (lacking == lacking_policy::full_step || unit < ASCII_END ||
        big5_encode_index.code[unit] != 0 || ucs2_is_illegal(unit) || unit == 0xFEFF) {
        return false;
    }
    ++st->num_non_identical;
    if (lacking == lacking_policy::replace) {
        *(*out)++ = static_cast<unsigned char>(big5_desc.non_id_chars[0]);
    }
    *in += UNIT;
    return true;
}

// Less than any kernel level's smallest block: the input of a short string.
constexpr ptrdiff_t LEAST_BLOCK =
    *std::min_element(std::begin(kernel_min_block_bytes), std::end(kernel_min_block_bytes));

// A short string's ASCII and table characters one by one, with none of
// plain's set-up (no kernel runs on it): stops at the end, at NUL, at a
// character not in the table, or with less than two bytes of room, and
// plain goes on from there.
template <unit_order Order>
inline void short_run(const unsigned char **inp, const unsigned char *in_end, unsigned char **outp,
                      const unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    while (in < in_end && out_end - out >= 2) {
        const uint32_t unit = unit_at<Order>(in);
        if (unit < ASCII_END) {
            if (unit == 0) {
                break;
            }
            *out++ = static_cast<unsigned char>(unit);
        } else {
            const uint16_t code = big5_encode_index.code[unit];
            if (code == 0) {
                break;
            }
            out[0] = static_cast<unsigned char>(code >> 8);
            out[1] = static_cast<unsigned char>(code);
            out += 2;
        }
        in += UNIT;
    }
    *inp = in;
    *outp = out;
}

// Whole blocks through the kernel chosen for this CPU; the characters after
// them are left to the caller's loop.
template <unit_order Order>
void run_kernel(conv_state *st, const unsigned char **in, const unsigned char *in_end,
                unsigned char **out, unsigned char *out_end, lacking_policy lacking) {
    // Less than any level's smallest block (a short string): no kernel to ask for.
    if (in_end - *in < LEAST_BLOCK || out_end - *out < LEAST_BLOCK) {
        return;
    }
    const bulk_kernel &k = kernel<Order>();
    const ptrdiff_t min_bytes = kernel_min_block_bytes[static_cast<int>(k.level)];
    if (in_end - *in < min_bytes || out_end - *out < min_bytes) {
        return;
    }
    kernel_cursor c{*in, in_end, *out, out_end, 0};
    k.run(&c, {st->via_iconvstr != 0, kernel_lacking_of(lacking)});
    st->num_non_identical += c.non_identical;
    *in = c.in;
    *out = c.out;
}

// The whole units [*inp, in_end) into [*outp, out_end), after the byte order
// is settled: moves *inp and *outp on past what it converted and counts what
// it replaced or discarded.
template <unit_order Order>
void plain(conv_state *st, const unsigned char **inp, const unsigned char *in_end,
           unsigned char **outp, unsigned char *out_end) {
    const bool nul_is_text = !st->via_iconvstr;
    const lacking_policy lacking = lacking_policy_of(st, big5_desc);
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    run_kernel<Order>(st, &in, in_end, &out, out_end, lacking);
    while (in < in_end && out < out_end) {
        const uint32_t unit = unit_at<Order>(in);
        if (unit >= ASCII_END) {
            if (table_run<Order>(&in, in_end, &out, out_end)) {
                continue;
            }
            if (in == in_end || out == out_end || !replace_lacking<Order>(st, &in, &out, lacking)) {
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

} // namespace ucs2_big5

// Plain characters (ASCII, characters of the table, and those BIG5 lacks
// under the discard and replacement policies) in one go; the full step takes
// over at anything else, and whenever escapes are being recognised. UCS-2BE
// settles its byte order first and runs on when it is big-endian; UCS-2LE
// has no byte-order mark to settle.
template <unit_order Order> struct ucs2_big5_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
        icv::run_bulk(st, inbuf, inbytesleft, outbuf, outbytesleft, ucs2_big5::UNIT,
                      [st](const unsigned char **in, const unsigned char *in_end,
                           unsigned char **out, unsigned char *out_end) {
                          if (Order == unit_order::big &&
                              !ucs2_settle_byte_order(st, *in, static_cast<size_t>(in_end - *in))) {
                              return;
                          }
                          if (in_end - *in < ucs2_big5::LEAST_BLOCK) {
                              ucs2_big5::short_run<Order>(in, in_end, out, out_end);
                              if (*in == in_end) {
                                  return;
                              }
                          }
                          ucs2_big5::plain<Order>(st, in, in_end, out, out_end);
                      });
    }
};

#endif
