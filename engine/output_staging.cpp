// Output staging: runs of target incs are written all or nothing, and source
// runs are converted into target runs.
#include "engine_internal.h"
#include "icv/engine.h"

#include "descriptor_codecs.h"

namespace {

int output_one(conv_state *st, uint32_t inc, char **outbuf, size_t *outbytesleft) {
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    const int ret = st->to_wchar ? st->to_enc->output_wchar(st, inc, out, *outbytesleft)
                                 : st->to_enc->output_char(st, inc, out, *outbytesleft);
    if (ret > 0) {
        *outbuf += ret;
        *outbytesleft -= static_cast<size_t>(ret);
    }
    return ret;
}

// Writes one inc of a run, or the members of its sequence when it stands for
// a composed character; false when something did not fit.
bool output_inc(conv_state *st, uint32_t inc, char **outbuf, size_t *outbytesleft) {
    if (inc >= ICV_INC_COMPOSED_MIN && st->compose_tab != nullptr &&
        st->compose_mode == ICV_DECOMPOSE_ON_WRITE) {
        const compose_row *row = compose_row_for(st, inc);
        if (row == nullptr) {
            return true;
        }
        const uint32_t members = row->seq_len < 4 ? row->seq_len : 4;
        for (uint32_t i = 0; i < members; ++i) {
            if (output_one(st, row->seq[i], outbuf, outbytesleft) <= 0) {
                return false;
            }
        }
        return true;
    }
    return output_one(st, inc, outbuf, outbytesleft) > 0;
}

} // namespace

bool generic_output_str(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                        size_t *outbytesleft) {
    const encoding_desc *to = st->to_enc;
    if (to->save_udata != nullptr) {
        to->save_udata(st->to_enc_udata);
    }
    char *const start = *outbuf;
    const size_t start_left = *outbytesleft;
    for (uint32_t i = 0; i < run_len / ICV_VALUE_BYTES; ++i) {
        if (!output_inc(st, run[i], outbuf, outbytesleft)) {
            *outbuf = start;
            *outbytesleft = start_left;
            if (to->restore_udata != nullptr) {
                to->restore_udata(st->to_enc_udata);
            }
            return false;
        }
    }
    return true;
}

void incs_to_incs(conv_state *st, uint32_t *dst, uint32_t *dst_len, const uint32_t *src,
                  uint32_t src_len) {
    uint32_t *pos = dst;
    *dst_len = 0;
    for (uint32_t i = 0; i < src_len / ICV_VALUE_BYTES; ++i) {
        int ret_len;
        if (st->direct_conv != nullptr) {
            ret_len = st->direct_conv(pos, src[i]);
            ICV_ASSERT(ret_len > 0);
            ++pos;
            continue;
        }
        uint32_t ucs4[GENERIC_UCS4_VALUES];
        uint32_t ucs4_len = 0;
        ret_len = st->from_enc->inc_to_ucs4(ucs4, &ucs4_len, src[i]);
        ICV_ASSERT(ret_len > 0);
        ret_len = st->to_enc->ucs4_to_inc(pos, ucs4, ucs4_len);
        ICV_ASSERT(ret_len > 0);
        pos += ret_len / ICV_VALUE_BYTES;
    }
    *dst_len = static_cast<uint32_t>((pos - dst) * ICV_VALUE_BYTES);
}

bool write_source_incs(conv_state *st, const uint32_t *incs, uint32_t count, char **outbuf,
                       size_t *outbytesleft) {
    if (st->from_enc == st->to_enc) {
        return generic_output_str(st, incs, count * ICV_VALUE_BYTES, outbuf, outbytesleft);
    }
    uint32_t area[GENERIC_STAGE_INCS];
    uint32_t area_len = 0;
    incs_to_incs(st, area, &area_len, incs, count * ICV_VALUE_BYTES);
    return generic_output_str(st, area, area_len, outbuf, outbytesleft);
}
