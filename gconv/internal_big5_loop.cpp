// The conversion loop compiled for glibc's internal UCS-4 form -> BIG5, with
// the codec operations inlined, as the module has for UCS-2BE -> BIG5: the
// step that glibc chains every other source into.
#include "BIG5.h"
#include "big5_lacking.h"
#include "big5_store_index.h"
#include "icv/engine_loop.h"
#include "icv/inline_codecs.h"
#include "internal_ucs4.h"

#include "gconv_pairs.h"
#include "kernels/bulk_kernel.h"
#include "kernels/pack_kernel.h"

#include <algorithm>

namespace {

// A run of ASCII and characters of the table, while there is room for two
// bytes: one load from the index and no branch that text makes hard to
// predict. Stops before anything else (or before a NUL that ends the text).
void table_run(const unsigned char **inp, const unsigned char *in_end, unsigned char **outp,
               const unsigned char *out_end, bool nul_is_text) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    while (in_end - in >= static_cast<ptrdiff_t>(INTERNAL_UNIT) && out_end - out >= 2) {
        const uint32_t value = internal_load(in);
        // ASCII is written as the first byte of the pair, a table code as
        // both; chosen by mask, since the text mixes the two unpredictably.
        const uint32_t ascii = value < MSB ? 1 : 0;
        const uint32_t code = big5_forward_index.code[value & 0xFFFF];
        const uint32_t pair = ((0u - ascii) & (value << 8)) | ((ascii - 1) & code);
        if (value > 0xFFFF || (pair == 0 && (value != 0 || !nul_is_text))) {
            break;
        }
        out[0] = static_cast<unsigned char>(pair >> 8);
        out[1] = static_cast<unsigned char>(pair);
        out += 2 - ascii;
        in += INTERNAL_UNIT;
    }
    *inp = in;
    *outp = out;
}

// Values converted through the block kernel at a time: a stage of 2 KiB on
// the stack, so that glibc's intermediate buffer of 8160 values takes few
// kernel calls.
constexpr size_t STAGE_UNITS = 1024;
constexpr size_t UCS2_UNIT = 2;

struct bulk_run {
    conv_state *st;
    lacking_policy lacking;
    bool nul_is_text;
};

// Packs the values from `in` as UCS-2BE code units, up to a stage and up to
// the first value above the BMP; returns how many.
size_t pack_stage(const unsigned char *in, const unsigned char *in_end, unsigned char *units) {
    const size_t most = std::min(STAGE_UNITS, static_cast<size_t>(in_end - in) / INTERNAL_UNIT);
    return pack_kernel_active()(in, most, units);
}

// Whole blocks of the packed units through the kernel chosen for this CPU;
// returns the units it converted.
size_t run_kernel(const bulk_run &run, const unsigned char *units, size_t count,
                  unsigned char **out, unsigned char *out_end) {
    kernel_cursor c{units, units + count * UCS2_UNIT, *out, out_end, 0};
    kernel_active().run(&c, {!run.nul_is_text, kernel_lacking_of(run.lacking)});
    run.st->num_non_identical += c.non_identical;
    *out = c.out;
    return static_cast<size_t>(c.in - units) / UCS2_UNIT;
}

// The values from *in up to `end` one by one; false when it stopped before
// `end`, at a value that needs the full step or for want of room.
bool scalar_run(const bulk_run &run, const unsigned char **inp, const unsigned char *end,
                unsigned char **outp, const unsigned char *out_end) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    while (in < end && out < out_end) {
        table_run(&in, end, &out, out_end, run.nul_is_text);
        if (in == end || out == out_end) {
            break;
        }
        const uint32_t value = internal_load(in);
        if (value < MSB) {
            if (value == 0 && !run.nul_is_text) {
                break;
            }
            *out++ = static_cast<unsigned char>(value); // the last byte of room
            in += INTERNAL_UNIT;
            continue;
        }
        if (big5_index_lookup(value) != 0 || run.lacking == lacking_policy::full_step ||
            !internal_is_char(value) || value == 0xFEFF) {
            break;
        }
        ++run.st->num_non_identical;
        if (run.lacking == lacking_policy::replace) {
            *out++ = static_cast<unsigned char>(big5_desc.non_id_chars[0]);
        }
        in += INTERNAL_UNIT;
    }
    *inp = in;
    *outp = out;
    return in == end;
}

struct internal_big5_codecs : big5_writer, generic_loop::no_source_checkpoints {
    static constexpr bool any_state = false;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *) {
        return read_internal_char(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        *ucs4 = inc;
        *ucs4_len = 4;
        return 4;
    }

    // ASCII, characters of the table, and those BIG5 lacks under the discard
    // and replacement policies, in one go: stages of values packed as UCS-2BE
    // go through the module's block kernel, and what a kernel leaves of a
    // stage through the scalar loop; anything else takes the full step.
    static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft) {
        if (st->flags & GENERIC_RESTORE_FLAGS) {
            return;
        }
        bulk_run run{st, lacking_policy_of(st), !st->via_iconvstr};
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        const unsigned char *const in_start = in;
        const unsigned char *const in_end = in + (*inbytesleft & ~(INTERNAL_UNIT - 1));
        auto *out = reinterpret_cast<unsigned char *>(*outbuf);
        unsigned char *const out_end = out + *outbytesleft;
        while (in < in_end && out < out_end) {
            unsigned char units[STAGE_UNITS * UCS2_UNIT];
            const size_t packed = pack_stage(in, in_end, units);
            const size_t taken = run_kernel(run, units, packed, &out, out_end);
            in += taken * INTERNAL_UNIT;
            const unsigned char *const stage_end = in + (packed - taken) * INTERNAL_UNIT;
            // A stage the kernel took whole goes on to the next one.
            if (packed == 0 || !scalar_run(run, &in, stage_end, &out, out_end)) {
                break; // a value above the BMP, or one the full step takes
            }
        }
        generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
    }
};

} // namespace

const generic_pair_loop internal_big5_pair_loop = {
    &internal_ucs4_desc, &big5_desc, generic_loop::generic_convert<internal_big5_codecs>};
