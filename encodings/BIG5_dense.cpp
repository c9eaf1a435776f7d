// BIG5 dense wide characters: ASCII as itself, every two-byte code as
// 256 + (lead - 0xA1) * 157 + the trail byte's index among the 157 legal ones.
#include "BIG5.h"
#include "BIG5_exports.h"

#include <cerrno>
#include <cstring>

namespace {

// Trail bytes of one lead byte: the low range, then the high one.
constexpr int TRAILS_LOW = BIG5_TRAIL_LOW_LAST - BIG5_TRAIL_LOW_FIRST + 1;
constexpr int TRAILS_PER_LEAD = TRAILS_LOW + (BIG5_TRAIL_HIGH_LAST - BIG5_TRAIL_HIGH_FIRST + 1);
static_assert(TRAILS_PER_LEAD == 157);
constexpr wchar_t DENSE_FIRST = 256;  // 0xA1 0x40
constexpr wchar_t DENSE_LAST = 15013; // 0xFE 0xFE
constexpr size_t DENSE_UNIT = 4;      // bytes of one wide character in a stream

// Index of a trail byte among the legal ones, or -1.
int trail_index(unsigned char b) {
    if (!is_big5_trail(b)) {
        return -1;
    }
    return b <= BIG5_TRAIL_LOW_LAST ? b - BIG5_TRAIL_LOW_FIRST
                                    : TRAILS_LOW + (b - BIG5_TRAIL_HIGH_FIRST);
}

int big5_to_wc(wchar_t *pwc, const unsigned char *mb, size_t n) {
    return __mbtowc_dense_big5(nullptr, pwc, reinterpret_cast<const char *>(mb), n);
}

int wc_to_big5(unsigned char *mb, wchar_t wc) {
    return __wctomb_dense_big5(nullptr, reinterpret_cast<char *>(mb), wc);
}

} // namespace

extern "C" int __mbtowc_dense_big5(void * /*handle*/, wchar_t *pwc, const char *s, size_t n) {
    if (s == nullptr) {
        return 0;
    }
    if (n == 0) {
        return -1;
    }
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        if (pwc != nullptr) {
            *pwc = b0;
        }
        return b0 == 0 ? 0 : 1;
    }
    if (!is_big5_lead(b0)) {
        errno = EILSEQ;
        return -1;
    }
    if (n < 2) {
        return -1; // incomplete: errno is left alone
    }
    const int index = trail_index(static_cast<unsigned char>(s[1]));
    if (index < 0) {
        errno = EILSEQ;
        return -1;
    }
    if (pwc != nullptr) {
        *pwc = DENSE_FIRST + (b0 - BIG5_LEAD_FIRST) * TRAILS_PER_LEAD + index;
    }
    return 2;
}

extern "C" int __wctomb_dense_big5(void * /*handle*/, char *s, wchar_t wc) {
    if (s == nullptr) {
        return 0;
    }
    if (wc >= 0 && wc <= 0x7F) {
        s[0] = static_cast<char>(wc);
        return 1;
    }
    if (wc < DENSE_FIRST || wc > DENSE_LAST) {
        return -1;
    }
    const int d = wc - DENSE_FIRST;
    const int index = d % TRAILS_PER_LEAD;
    s[0] = static_cast<char>(BIG5_LEAD_FIRST + d / TRAILS_PER_LEAD);
    s[1] = static_cast<char>(index < TRAILS_LOW ? BIG5_TRAIL_LOW_FIRST + index
                                                : BIG5_TRAIL_HIGH_FIRST + (index - TRAILS_LOW));
    return 2;
}

size_t read_big5_wchar(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < DENSE_UNIT) {
        st->status = EINVAL;
        return 0;
    }
    wchar_t wc;
    memcpy(&wc, inbuf, sizeof wc);
    if (wc == 0) {
        *inc = 0;
        return DENSE_UNIT;
    }
    unsigned char mb[2];
    const int len = wc_to_big5(mb, wc);
    if (len < 0) {
        st->status = EILSEQ;
        return DENSE_UNIT;
    }
    *inc = mb_to_inc(mb, static_cast<size_t>(len));
    return DENSE_UNIT;
}

// An inc that is no BIG5 character has no dense form: it is refused with
// EILSEQ rather than written as an arbitrary value.
int output_big5_wchar(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
    if (outbytesleft < DENSE_UNIT) {
        st->status = E2BIG;
        return 0;
    }
    unsigned char mb[4];
    const size_t len = inc_to_mb(inc, mb);
    wchar_t wc = 0;
    if (len > 2 || big5_to_wc(&wc, mb, len) < 0) {
        st->status = EILSEQ;
        return 0;
    }
    memcpy(out, &wc, sizeof wc);
    return static_cast<int>(DENSE_UNIT);
}
