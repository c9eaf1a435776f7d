/*
 * Wraps the module, glibc, ICU and memcpy behind two call shapes: whole texts fed in pieces, and
 * short strings converted in one go. Where handles are reused, the factory opens them once, stores
 * them in `keep`, and returns a lambda that holds just the raw handle, so the lambda must not
 * outlive `keep`. Conversion state lives in the handle between pieces and is reset around each
 * text, after it for the iconv interfaces and at its first piece for ICU. Failed conversions end
 * the program through fatal, so callers get no error value to test.
 */
#include "peers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gnu/libc-version.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/uversion.h>

namespace bench {

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);

// Calls `step(piece_start, piece_len, is_last)` on each piece of `in` in turn.
template <class Step> void for_each_piece(const std::string &in, size_t piece, Step step) {
    const char *pos = in.data();
    size_t left = in.size();
    // Runs once even for empty text, so that ICU still gets its first and last call. Ten bytes in
    // pieces of 4 go as 4, 4 and 2. Nothing is carried over between pieces, so the UCS-2BE callers
    // need an even piece size.
    do {
        const size_t chunk = piece == 0 ? left : std::min(piece, left);
        step(pos, chunk, chunk == left);
        pos += chunk;
        left -= chunk;
    } while (left != 0);
}

iconv_t open_glibc(const std::string &tocode) {
    iconv_t cd = iconv_open(tocode.c_str(), "UCS-2BE");
    // iconv_open reports failure as -1, not as a null pointer.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        fatal("glibc iconv_open(\"" + tocode + "\", \"UCS-2BE\"): " + strerror(errno));
    }
    return cd;
}

std::shared_ptr<void> glibc_keeper(iconv_t cd) {
    return {cd, [](void *p) { iconv_close(static_cast<iconv_t>(p)); }};
}

// One glibc iconv call over a whole piece; EILSEQ is answered as the module
// answers a character without a BIG5 counterpart.
void glibc_piece(iconv_t cd, const char *in, size_t len, char **out, size_t *out_left,
                 conversion &c) {
    char *pos = const_cast<char *>(in);
    while (len != 0) {
        const size_t r = iconv(cd, &pos, &len, out, out_left);
        if (r != FAILED) {
            // Any result but -1 means the whole piece was consumed, so len is 0 and the loop ends;
            // r counts the characters glibc itself converted in a non-reversible way.
            c.replaced += r;
            continue;
        }
        // Anything but EILSEQ is fatal, a full output buffer included, as is having no room for
        // the substitute or less than one character left.
        if (errno != EILSEQ || *out_left == 0 || len < 2) {
            fatal(std::string("glibc iconv: ") + strerror(errno));
        }
        *(*out)++ = '?';
        --*out_left;
        // On EILSEQ iconv leaves pos at the offending character, which is two bytes long in
        // UCS-2BE.
        pos += 2;
        len -= 2;
        ++c.replaced;
    }
}

} // namespace

namespace {

UConverter *open_icu(const char *name) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(name, &err);
    if (U_FAILURE(err)) {
        fatal(std::string("ucnv_open(\"") + name + "\"): " + u_errorName(err));
    }
    return cnv;
}

} // namespace

icu_pair::icu_pair(const char *from_name, const char *to_name)
    : from(open_icu(from_name)), to(open_icu(to_name)) {}

icu_pair::~icu_pair() {
    ucnv_close(from);
    ucnv_close(to);
}

void fatal(const std::string &message) {
    fprintf(stderr, "icv_bench: %s\n", message.c_str());
    exit(1);
}

converter module_converter(const module_api &api) {
    void *cd = api.open_attr(0, nullptr);
    if (cd == reinterpret_cast<void *>(-1)) {
        fatal(std::string("_icv_open_attr: ") + strerror(errno));
    }
    converter c;
    c.name = "_icv_iconv";
    // The last copy of the converter closes the handle, through the close function of the same
    // module.
    c.keep = std::shared_ptr<void>(cd, api.close);
    c.convert = [api, cd](const std::string &in, size_t piece, char *out, size_t room) {
        conversion result;
        char *pos = out;
        size_t out_left = room;
        for_each_piece(in, piece, [&](const char *chunk, size_t len, bool) {
            char *in_pos = const_cast<char *>(chunk);
            const size_t r = api.iconv(cd, &in_pos, &len, &pos, &out_left);
            // The call lowers this lambda's own len, so bytes still left in it mean an unfinished
            // piece and count as a failure.
            if (r == FAILED || len != 0) {
                fatal(std::string("_icv_iconv: ") + strerror(errno));
            }
            result.replaced += r;
        });
        // A null input resets the handle for the next text. It comes before `written` is computed,
        // because out_left also pays for any closing bytes.
        api.iconv(cd, nullptr, nullptr, &pos, &out_left);
        result.written = room - out_left;
        return result;
    };
    return c;
}

converter glibc_converter(const std::string &tocode) {
    iconv_t cd = open_glibc(tocode);
    converter c;
    c.name = "glibc " + tocode;
    c.keep = glibc_keeper(cd);
    c.convert = [cd](const std::string &in, size_t piece, char *out, size_t room) {
        conversion result;
        char *pos = out;
        size_t out_left = room;
        for_each_piece(in, piece, [&](const char *chunk, size_t len, bool) {
            glibc_piece(cd, chunk, len, &pos, &out_left, result);
        });
        iconv(cd, nullptr, nullptr, &pos, &out_left);
        result.written = room - out_left;
        return result;
    };
    return c;
}

converter icu_converter() {
    auto pair = std::make_shared<icu_pair>("UTF-16BE", "big5");
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setSubstChars(pair->to, "?", 1, &err);
    converter c;
    c.name = "ICU big5";
    // ICU reports no substitution count, so `replaced` stays 0 and is marked as meaningless.
    c.counts_replaced = false;
    c.keep = pair;
    c.convert = [p = pair.get()](const std::string &in, size_t piece, char *out, size_t room) {
        char *pos = out;
        bool first = true;
        for_each_piece(in, piece, [&](const char *chunk, size_t len, bool last) {
            UErrorCode err = U_ZERO_ERROR;
            const char *in_pos = chunk;
            // `first` resets both converters and the pivot pointers, `last` flushes them. The
            // pivot pointers live in the pair because units can wait there between calls.
            ucnv_convertEx(p->to, p->from, &pos, out + room, &in_pos, chunk + len, p->pivot,
                           &p->pivot_source, &p->pivot_target, p->pivot + icu_pair::PIVOT_UCHARS,
                           first, last, &err);
            if (U_FAILURE(err) || in_pos != chunk + len) {
                fatal(std::string("ucnv_convertEx: ") + u_errorName(err));
            }
            first = false;
        });
        conversion result;
        result.written = static_cast<size_t>(pos - out);
        return result;
    };
    return c;
}

converter memcpy_converter() {
    converter c;
    c.name = "memcpy";
    c.counts_replaced = false;
    // The room goes unused: the buffer must hold at least in.size() bytes.
    c.convert = [](const std::string &in, size_t piece, char *out, size_t) {
        char *pos = out;
        for_each_piece(in, piece, [&](const char *chunk, size_t len, bool) {
            memcpy(pos, chunk, len);
            pos += len;
        });
        // The copy must not be optimised away.
        __asm__ __volatile__("" : : "r"(out) : "memory");
        conversion result;
        result.written = in.size();
        return result;
    };
    return c;
}

string_converter module_iconvstr(const module_api &api) {
    string_converter c;
    c.name = "_icv_iconvstr";
    c.convert = [api](const char *in, size_t len, char *out, size_t room) {
        size_t out_left = room;
        // `out` is passed by value, so the bytes written are worked out from out_left.
        if (api.iconvstr(const_cast<char *>(in), &len, out, &out_left, 0) == FAILED) {
            fatal(std::string("_icv_iconvstr: ") + strerror(errno));
        }
        return room - out_left;
    };
    return c;
}

string_converter module_reused_handle(const module_api &api) {
    void *cd = api.open_attr(0, nullptr);
    if (cd == reinterpret_cast<void *>(-1)) {
        fatal(std::string("_icv_open_attr: ") + strerror(errno));
    }
    string_converter c;
    c.name = "_icv_iconv, open handle";
    c.keep = std::shared_ptr<void>(cd, api.close);
    c.convert = [api, cd](const char *in, size_t len, char *out, size_t room) {
        char *in_pos = const_cast<char *>(in);
        size_t out_left = room;
        if (api.iconv(cd, &in_pos, &len, &out, &out_left) == FAILED) {
            fatal(std::string("_icv_iconv: ") + strerror(errno));
        }
        // Without the reset, state from one string could reach the next.
        api.iconv(cd, nullptr, nullptr, &out, &out_left);
        return room - out_left;
    };
    return c;
}

string_converter glibc_one_shot() {
    string_converter c;
    c.name = "glibc open+iconv+close";
    c.keep = glibc_keeper(open_glibc("BIG5"));
    c.convert = [](const char *in, size_t len, char *out, size_t room) {
        iconv_t cd = open_glibc("BIG5");
        size_t out_left = room;
        conversion ignored;
        glibc_piece(cd, in, len, &out, &out_left, ignored);
        iconv(cd, nullptr, nullptr, &out, &out_left);
        iconv_close(cd);
        return room - out_left;
    };
    return c;
}

string_converter glibc_reused_handle() {
    iconv_t cd = open_glibc("BIG5");
    string_converter c;
    c.name = "glibc iconv, open handle";
    c.keep = glibc_keeper(cd);
    c.convert = [cd](const char *in, size_t len, char *out, size_t room) {
        size_t out_left = room;
        conversion ignored;
        glibc_piece(cd, in, len, &out, &out_left, ignored);
        iconv(cd, nullptr, nullptr, &out, &out_left);
        return room - out_left;
    };
    return c;
}

string_converter icu_one_shot() {
    string_converter c;
    c.name = "ICU ucnv_convert";
    c.convert = [](const char *in, size_t len, char *out, size_t room) {
        UErrorCode err = U_ZERO_ERROR;
        // ucnv_convert takes the target's name before the source's and opens both converters
        // itself. Lengths are int32_t, so strings must stay below 2 GiB. No substitute is set
        // here, so ICU's default applies, unlike in icu_converter.
        const int32_t written = ucnv_convert("big5", "UTF-16BE", out, static_cast<int32_t>(room),
                                             in, static_cast<int32_t>(len), &err);
        // A missing terminating NUL is just a warning, which U_FAILURE does not count.
        if (U_FAILURE(err)) {
            fatal(std::string("ucnv_convert: ") + u_errorName(err));
        }
        return static_cast<size_t>(written);
    };
    return c;
}

std::string peer_versions() {
    // Both versions are asked of the libraries at run time, so they name what is loaded, not the
    // headers compiled against.
    UVersionInfo icu;
    u_getVersion(icu);
    char icu_text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(icu, icu_text);
    return std::string("glibc ") + gnu_get_libc_version() + ", ICU " + icu_text;
}

} // namespace bench
