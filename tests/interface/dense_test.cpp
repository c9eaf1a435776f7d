// BIG5 dense wide characters: the two exported conversions, the descriptor's
// wide-character reader and writer, and the engine reading and writing the
// dense form through states built around the exported descriptors.
#include "engine/support.h"
#include "interface/engine_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using test::bytes;
using test::FAILED;
using test::hex_bytes;
using test::ucs2;

// An errno value that the conversions have no reason to set. A test stores it before a call, and
// finding it afterwards proves that the call left errno alone, which a start value of 0 would show
// less clearly.
constexpr int ERRNO_SENTINEL = 12345;
// Lies far outside the dense range, so a wide character that still holds it was not stored by the
// call.
constexpr wchar_t WC_SENTINEL = 0x5A5A5A5A;
constexpr uint32_t INC_SENTINEL = 0xDEADBEEF;
// Values 0 to 127 are ASCII and stand for themselves. 128 to 255 belong to no character, so the
// two-byte codes start at 256. 94 lead bytes times 157 trail bytes give 14758 codes, and 256 +
// 14758 - 1 is 15013.
constexpr wchar_t DENSE_FIRST = 256;
constexpr wchar_t DENSE_LAST = 15013;
// Passed where the functions take a handle they must not read.
void *const UNREAD_HANDLE = reinterpret_cast<void *>(8);

bool legal_lead(int b) {
    return b >= 0xA1 && b <= 0xFE;
}
// Two separate runs, 63 values from 0x40 to 0x7E and 94 from 0xA1 to 0xFE, which is where the 157
// codes per lead byte come from. The 34 values between them are never a trail byte.
bool legal_trail(int b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}

// The dense value of a legal pair, in its folded form.
wchar_t dense_of(int lead, int trail) {
    // The two constants differ by 34, the width of the gap between the trail runs, so the
    // numbering continues across it. For 0xA1 0x7E this is 161 * 157 + 126 - 25085 = 318, and for
    // 0xA1 0xA1 it is 161 * 157 + 161 - 25119 = 319. The pair must be legal, since other bytes
    // would give the number of some other pair.
    return lead * 157 + trail - (trail <= 0x7E ? 25085 : 25119);
}

// Wide characters as they lie in memory, 4 bytes each in host order.
bytes wide(std::initializer_list<wchar_t> values) {
    bytes out;
    for (wchar_t w : values) {
        char raw[sizeof w];
        // Copying the object representation keeps the host's byte order, so the expected bytes
        // match what the engine loads or stores on either kind of machine.
        memcpy(raw, &w, sizeof w);
        out.append(raw, sizeof w);
    }
    return out;
}

bytes wide(const std::string &ascii) {
    bytes out;
    // The unsigned type keeps a byte above 0x7F from turning into a negative wide character where
    // char is signed.
    for (unsigned char c : ascii) {
        out += wide({static_cast<wchar_t>(c)});
    }
    return out;
}

TEST(DenseWide, DocumentedValuesBothWays) {
    const struct {
        int lead, trail;
        wchar_t value;
    } cases[] = {
        {0xA1, 0x40, 256}, {0xA1, 0x7E, 318}, {0xA1, 0xA1, 319},   {0xA1, 0xFE, 412},
        {0xA2, 0x40, 413}, {0xA4, 0x40, 727}, {0xFE, 0xFE, 15013},
    };
    for (const auto &c : cases) {
        const char mb[2] = {static_cast<char>(c.lead), static_cast<char>(c.trail)};
        wchar_t wc = WC_SENTINEL;
        // Reading through the handle would fault at address 8, so a plain return also shows that
        // the handle is ignored.
        EXPECT_EQ(__mbtowc_dense_big5(UNREAD_HANDLE, &wc, mb, 2), 2);
        EXPECT_EQ(wc, c.value);
        char back[4] = {};
        EXPECT_EQ(__wctomb_dense_big5(UNREAD_HANDLE, back, c.value), 2);
        EXPECT_EQ(bytes(back, 2), bytes(mb, 2)) << static_cast<int>(c.value);
    }
}

// Every lead/trail pair: the legal ones map one to one onto 256..15013 and
// back, the others are refused with EILSEQ.
TEST(DenseWide, EveryLeadTrailPair) {
    // Indexed directly by the dense value; the slots below 256 stay unused.
    std::vector<int> hits(DENSE_LAST + 1, 0);
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            // The third byte is bait: with a count of 3 the call must still return 2 and take
            // nothing beyond the pair.
            const char mb[3] = {static_cast<char>(lead), static_cast<char>(trail), 'x'};
            wchar_t wc = WC_SENTINEL;
            errno = ERRNO_SENTINEL;
            const int ret = __mbtowc_dense_big5(nullptr, &wc, mb, 3);
            // Saved at once, because the call with a null pwc that follows may set errno itself
            // and would hide what the first call did.
            const int errno_after = errno;
            ASSERT_EQ(__mbtowc_dense_big5(nullptr, nullptr, mb, 2), ret) << "null pwc";
            if (!legal_trail(trail)) {
                ASSERT_EQ(ret, -1) << std::hex << lead << " " << trail;
                ASSERT_EQ(errno_after, EILSEQ) << std::hex << lead << " " << trail;
                ASSERT_EQ(wc, WC_SENTINEL);
                continue;
            }
            ASSERT_EQ(ret, 2) << std::hex << lead << " " << trail;
            ASSERT_EQ(errno_after, ERRNO_SENTINEL);
            ASSERT_EQ(wc, dense_of(lead, trail)) << std::hex << lead << " " << trail;
            // The index is in range because wc has just been compared with dense_of for a legal
            // pair, which yields 256 to 15013.
            ++hits[static_cast<size_t>(wc)];
            char back[4] = {};
            ASSERT_EQ(__wctomb_dense_big5(nullptr, back, wc), 2) << static_cast<int>(wc);
            ASSERT_EQ(static_cast<unsigned char>(back[0]), lead) << static_cast<int>(wc);
            ASSERT_EQ(static_cast<unsigned char>(back[1]), trail) << static_cast<int>(wc);
        }
    }
    // A count of exactly 1 rules out both a gap and two pairs sharing one value, which makes the
    // mapping one to one in both directions.
    for (wchar_t w = DENSE_FIRST; w <= DENSE_LAST; ++w) {
        ASSERT_EQ(hits[static_cast<size_t>(w)], 1) << static_cast<int>(w);
    }
}

// The first byte decides: NUL, ASCII, a byte that begins no character, or a
// lead byte that needs a second one.
TEST(DenseWide, EveryFirstByte) {
    for (int b0 = 0; b0 <= 0xFF; ++b0) {
        const char mb[2] = {static_cast<char>(b0), 0x40};
        // With a count of 1 the 0x40 is still in memory but must not be used. For 0xA4 the call
        // returns -1 at count 1, and 2 with the value 727 at count 2.
        for (size_t count : {1, 2}) {
            wchar_t wc = WC_SENTINEL;
            errno = ERRNO_SENTINEL;
            const int ret = __mbtowc_dense_big5(UNREAD_HANDLE, &wc, mb, count);
            int want = -1;
            int want_errno = ERRNO_SENTINEL;
            wchar_t want_wc = WC_SENTINEL;
            if (b0 < 0x80) {
                // NUL returns 0 rather than 1, as with the standard mbtowc, yet the wide character
                // 0 is still stored.
                want = b0 == 0 ? 0 : 1;
                want_wc = b0;
            } else if (!legal_lead(b0)) {
                // A byte that can begin no character is refused whatever the count, since no
                // further byte could complete it. This is what separates it from a lone lead byte,
                // which also returns -1 but leaves errno alone.
                want_errno = EILSEQ;
            } else if (count == 2) {
                want = 2;
                want_wc = dense_of(b0, 0x40);
            } // a lead byte alone is incomplete: errno stays
            EXPECT_EQ(ret, want) << std::hex << b0 << " count " << count;
            EXPECT_EQ(errno, want_errno) << std::hex << b0 << " count " << count;
            EXPECT_EQ(wc, want_wc) << std::hex << b0 << " count " << count;
        }
    }
}

TEST(DenseWide, NoBytesToRead) {
    wchar_t wc = WC_SENTINEL;
    errno = ERRNO_SENTINEL;
    // A null source asks whether the encoding has shift states, and the answer 0 means it has
    // none. It takes precedence over the count, so 0 and 5 give the same result, and pwc is not
    // written.
    EXPECT_EQ(__mbtowc_dense_big5(nullptr, &wc, nullptr, 0), 0);
    EXPECT_EQ(__mbtowc_dense_big5(nullptr, &wc, nullptr, 5), 0);
    // A count of 0 reads no byte: the sanitizer build sees any read of the
    // zero-sized block.
    char *empty = static_cast<char *>(malloc(1)) + 1;
    // Unlike the null source, an existing but empty source is incomplete input: -1 with errno
    // untouched, the same answer as for a lone lead byte.
    EXPECT_EQ(__mbtowc_dense_big5(nullptr, &wc, empty, 0), -1);
    free(empty - 1);
    EXPECT_EQ(errno, ERRNO_SENTINEL);
    EXPECT_EQ(wc, WC_SENTINEL);
}

// Every wide value from below 0 to beyond the last dense value, and the
// extremes: written as BIG5 bytes that read back as the same value, or refused
// without writing and without touching errno.
TEST(DenseWide, EveryWideValue) {
    // The loop below covers the borders of the valid ranges. These values lie far outside them,
    // where arithmetic on the value could overflow or a cut to 16 bits could produce a false
    // match: 0x10000 would become NUL.
    std::vector<wchar_t> values = {INT_MIN, INT_MIN + 1, -65536, 0x10000, 0x10FFFF, INT_MAX};
    for (wchar_t w = -300; w <= DENSE_LAST + 300; ++w) {
        values.push_back(w);
    }
    for (wchar_t w : values) {
        char out[4];
        memset(out, 0xEE, sizeof out);
        errno = ERRNO_SENTINEL;
        const int ret = __wctomb_dense_big5(UNREAD_HANDLE, out, w);
        ASSERT_EQ(errno, ERRNO_SENTINEL) << static_cast<int>(w);
        // A null destination asks about shift states, so the answer is 0 even for a value that
        // would otherwise be refused.
        ASSERT_EQ(__wctomb_dense_big5(nullptr, nullptr, w), 0) << static_cast<int>(w);
        if (w >= 0 && w <= 0x7F) {
            ASSERT_EQ(ret, 1) << static_cast<int>(w);
            ASSERT_EQ(out[0], static_cast<char>(w));
            // The filler behind the output must survive, which shows that one byte was written and
            // no terminator was added.
            ASSERT_EQ(out[1], static_cast<char>(0xEE));
        } else if (w >= DENSE_FIRST && w <= DENSE_LAST) {
            ASSERT_EQ(ret, 2) << static_cast<int>(w);
            wchar_t back = WC_SENTINEL;
            ASSERT_EQ(__mbtowc_dense_big5(nullptr, &back, out, 2), 2) << static_cast<int>(w);
            ASSERT_EQ(back, w);
            ASSERT_EQ(out[2], static_cast<char>(0xEE));
        } else {
            ASSERT_EQ(ret, -1) << static_cast<int>(w);
            // All four filler bytes must be intact: a refusal may not leave half a character
            // behind.
            ASSERT_EQ(bytes(out, 4), bytes(4, static_cast<char>(0xEE))) << static_cast<int>(w);
        }
    }
}

// The descriptor's reader, at an odd address: no alignment is required.
TEST(DenseWide, DescriptorReadsOneWideCharacter) {
    const struct {
        const char *name;
        bytes in;
        // An illegal value still counts as 4 bytes, which gives a caller the length to step over
        // when it discards or replaces the character. A cut one counts as 0, since its remaining
        // bytes have yet to arrive.
        size_t consumed;
        // The descriptor reports errors in the state's status field, with 0 for success, not
        // through errno.
        int status;
        uint32_t inc; // INC_SENTINEL: not stored
    } cases[] = {
        {"two-byte code", wide({727}), 4, 0, 0xA440},
        {"first two-byte code", wide({256}), 4, 0, 0xA140},
        {"last two-byte code", wide({15013}), 4, 0, 0xFEFE},
        {"ASCII", wide({0x41}), 4, 0, 0x41},
        {"DEL", wide({0x7F}), 4, 0, 0x7F},
        {"NUL", wide({0}), 4, 0, 0},
        {"only one character is read", wide({727, 0x41}), 4, 0, 0xA440},
        {"0x80 is no character", wide({0x80}), 4, EILSEQ, INC_SENTINEL},
        {"255 is no character", wide({255}), 4, EILSEQ, INC_SENTINEL},
        {"beyond the last code", wide({15014}), 4, EILSEQ, INC_SENTINEL},
        {"negative", wide({-1}), 4, EILSEQ, INC_SENTINEL},
        {"most negative", wide({INT_MIN}), 4, EILSEQ, INC_SENTINEL},
        {"three bytes left", wide({0x41}).substr(0, 3), 0, EINVAL, INC_SENTINEL},
        {"one byte left", bytes(1, 'A'), 0, EINVAL, INC_SENTINEL},
    };
    for (const auto &c : cases) {
        // One byte in front shifts the wide character off its natural boundary, so a reader that
        // loaded it through a wchar_t pointer would be caught by an alignment check.
        const bytes padded = "." + c.in;
        conv_state st{};
        st.from_enc = &big5_desc;
        st.to_enc = &big5_desc;
        uint32_t inc = INC_SENTINEL;
        // On success inc holds the BIG5 code with the lead byte on top: 727 comes back as 0xA440.
        // On failure it keeps its old value.
        const size_t n = big5_desc.read_wchar(
            &st, reinterpret_cast<const unsigned char *>(padded.data()) + 1, c.in.size(), &inc);
        EXPECT_EQ(n, c.consumed) << c.name;
        EXPECT_EQ(st.status, c.status) << c.name;
        EXPECT_EQ(inc, c.inc) << c.name;
    }
}

// The descriptor's writer; an inc that is no BIG5 character has no dense form
// and is refused with EILSEQ, writing nothing.
TEST(DenseWide, DescriptorWritesOneWideCharacter) {
    const struct {
        const char *name;
        uint32_t inc;
        size_t room;
        // Bytes written, so 4 or 0. A return of 0 means failure, and the reason is in the status
        // field.
        int result;
        int status;
        bytes out; // what is written
    } cases[] = {
        {"two-byte code", 0xA440, 4, 4, 0, wide({727})},
        {"first two-byte code", 0xA140, 4, 4, 0, wide({256})},
        {"last two-byte code", 0xFEFE, 4, 4, 0, wide({15013})},
        {"ASCII", 0x41, 4, 4, 0, wide({0x41})},
        {"NUL", 0, 4, 4, 0, wide({0})},
        {"more room than needed", 0xA440, 9, 4, 0, wide({727})},
        {"three bytes of room", 0xA440, 3, 0, E2BIG, ""},
        {"no room", 0x41, 0, 0, E2BIG, ""},
        {"byte 0x80", 0x80, 4, 0, EILSEQ, ""},
        {"byte 0xFF", 0xFF, 4, 0, EILSEQ, ""},
        {"lead byte alone", 0xA1, 4, 0, EILSEQ, ""},
        {"illegal trail byte", 0xA130, 4, 0, EILSEQ, ""},
        {"illegal lead byte", 0x8140, 4, 0, EILSEQ, ""},
        {"three bytes", 0xA14040, 4, 0, EILSEQ, ""},
        {"composed value", 0xFFFF0001, 4, 0, EILSEQ, ""},
    };
    for (const auto &c : cases) {
        conv_state st{};
        st.from_enc = &big5_desc;
        st.to_enc = &big5_desc;
        // The character goes to offset 1, again unaligned. The largest room in the table is 9, so
        // even a writer that filled all of it would stay inside the 16 bytes and be noticed by the
        // filler check.
        unsigned char area[16];
        memset(area, 0xEE, sizeof area);
        const int ret = big5_desc.output_wchar(&st, c.inc, area + 1, c.room);
        EXPECT_EQ(ret, c.result) << c.name;
        EXPECT_EQ(st.status, c.status) << c.name;
        const bytes got(reinterpret_cast<const char *>(area) + 1, c.out.size());
        EXPECT_EQ(got, c.out) << c.name;
        // Where nothing is to be written, c.out is empty and this looks at the first byte of the
        // destination, so it also proves that a refused character left no trace.
        EXPECT_EQ(area[1 + c.out.size()], 0xEE) << c.name << ": wrote past the character";
    }
}

// A state reading dense wide characters: BIG5 source with from_wchar set.
// With BIG5 as target too the incs pass unchanged and come out as bytes.
struct wide_in {
    test::engine_state s;
    explicit wide_in(const encoding_desc *to, int flags = 0) : s(&big5_desc, to) {
        // Both fields have to be in place before open(), so they are set while the state is being
        // built, and a test opens it afterwards.
        s.st().from_wchar = 1;
        s.st().flags = flags;
    }
};

// A state writing dense wide characters from UCS-2BE.
struct wide_out {
    test::engine_state s{&ucs2be_desc, &big5_desc};
    explicit wide_out(int flags = 0) {
        s.st().to_wchar = 1;
        s.st().flags = flags;
    }
};

// Every dense value and every ASCII character, read as wide characters.
TEST(DenseWide, EngineReadsEveryDenseValue) {
    bytes in;
    bytes want;
    // The order of the loops is the order of the dense values, so the input counts up from 256 to
    // 15013, followed by ASCII including NUL. That is 14886 characters: 59544 bytes in and 29644
    // bytes out.
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            if (legal_trail(trail)) {
                in += wide({dense_of(lead, trail)});
                want += hex_bytes({lead, trail});
            }
        }
    }
    for (int c = 0; c < 0x80; ++c) {
        in += wide({static_cast<wchar_t>(c)});
        want += static_cast<char>(c);
    }
    wide_in w(&big5_desc);
    ASSERT_TRUE(w.s.open());
    // The room is exactly the expected size. One surplus byte of output would end in E2BIG instead
    // of passing unnoticed.
    const test::outcome o = test::iconv_once(w.s.cd(), in, want.size());
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.consumed, in.size());
    EXPECT_EQ(o.output, want);
}

// Every character of the forward table, written as its dense value.
TEST(DenseWide, EngineWritesEveryTableCharacter) {
    bytes in;
    bytes want;
    for (const map_row &r : unicode_big5_tab) {
        in += ucs2({r.key});
        // The table value is a BIG5 code with the lead byte in its upper half. U+4E00 maps to
        // 0xA440, which splits into 0xA4 and 0x40 and gives the dense value 727.
        want += wide({dense_of(static_cast<int>(r.value >> 8), static_cast<int>(r.value & 0xFF))});
    }
    in += ucs2({0x41, 0xE9, 0x00});
    // The substitute has to be a full wide character too: "?" takes 4 bytes here, as does the
    // closing NUL.
    want += wide({0x41, 0x3F, 0});
    wide_out w;
    ASSERT_TRUE(w.s.open());
    const test::outcome o = test::iconv_once(w.s.cd(), in, want.size());
    EXPECT_EQ(o.result, 1u); // U+00E9 became "?"
    EXPECT_EQ(o.consumed, in.size());
    EXPECT_EQ(o.output, want);
}

// Each byte gets its own prefix and two upper-case digits, 6 characters in all. The escape of a
// wide character depends on the host's byte order, so a test computes it from the raw bytes: 0x80
// starts with IL--80 on a little-endian machine and with IL--00 on a big-endian one.
bytes hex_escape_of(const char *prefix, const bytes &raw) {
    bytes out;
    // As a signed char, 0x80 would be widened to a negative int and print as eight digits, of
    // which the buffer could hold only two.
    for (unsigned char b : raw) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02X", b);
        out += prefix;
        out += digits;
    }
    return out;
}

struct engine_case {
    const char *name;
    bool wide_input; // else UCS-2BE in, wide characters out
    const encoding_desc *to;
    int flags;
    bytes in;
    // In output bytes, so a wide character needs 4 of them and a BIG5 pair needs 2.
    size_t room;
    // The number of non-identical conversions, or FAILED. Illegal characters that are dropped,
    // substituted or escaped do not count, while U+00E9 written as an escape gives 1.
    size_t result;
    int error;
    // On failure this stops in front of the character that could not be converted, so a caller can
    // repair or extend the input and go on from there.
    size_t consumed;
    bytes out;
};

TEST(DenseWide, EngineEdgeCases) {
    const bytes A = wide({'A'});
    const bytes B = wide({'B'});
    // 0x80 lies in the unused stretch from 128 to 255, so it is illegal as a wide character
    // although it is small and positive.
    const bytes bad = wide({0x80});
    // The room decides several cases. Seven bytes hold one wide character, and the 3 left over are
    // too few for the second, so only 2 bytes of "AB" are consumed. The wide escape NI--00NI--E9
    // has 12 characters and needs 48 bytes, so with 47 nothing is written or consumed. In the
    // other direction, six wide characters, 24 bytes, shrink to the single restored byte "A".
    const engine_case cases[] = {
        {"illegal wide character stops", true, &big5_desc, 0, A + bad + B, 16, FAILED, EILSEQ, 4,
         "A"},
        {"wide character 15014 is illegal", true, &big5_desc, 0, wide({15014}), 16, FAILED, EILSEQ,
         0, ""},
        {"negative wide character is illegal", true, &big5_desc, 0, wide({-1}), 16, FAILED, EILSEQ,
         0, ""},
        {"discarded in 4 bytes", true, &big5_desc, CONV_ILLEGAL_DISCARD, A + bad + B, 16, 0, 0, 12,
         "AB"},
        {"substituted", true, &big5_desc, CONV_ILLEGAL_SUBST, A + bad + B, 16, 0, 0, 12, "A?B"},
        {"hex escape of its 4 bytes", true, &big5_desc, CONV_ILLEGAL_REPLACE_HEX, bad, 64, 0, 0, 4,
         hex_escape_of("IL--", bad)},
        {"cut wide character", true, &big5_desc, 0, A + B.substr(0, 3), 16, FAILED, EINVAL, 4, "A"},
        {"wide NUL is a NUL byte", true, &big5_desc, 0, wide({0, 'A'}), 16, 0, 0, 8,
         bytes("\0A", 2)},
        {"two-byte character, one byte of room", true, &big5_desc, 0, wide({727}), 1, FAILED, E2BIG,
         0, ""},
        {"ASCII reaches UCS-2BE", true, &ucs2be_desc, 0, A, 16, 0, 0, 4, ucs2("A")},
        {"two-byte code has no Unicode value", true, &ucs2be_desc, 0, A + wide({727}), 16, FAILED,
         EILSEQ, 4, ucs2("A")},
        {"which a policy substitutes", true, &ucs2be_desc, CONV_ILLEGAL_SUBST, wide({727}), 16, 0,
         0, 4, ucs2("?")},
        {"three bytes of room", false, &big5_desc, 0, ucs2("A"), 3, FAILED, E2BIG, 0, ""},
        {"room for one of two", false, &big5_desc, 0, ucs2("AB"), 7, FAILED, E2BIG, 2, wide("A")},
        {"BOM writes nothing", false, &big5_desc, 0, ucs2({0xFEFF, 0x4E00}), 16, 0, 0, 4,
         wide({727})},
        {"illegal input as a wide hex escape", false, &big5_desc, CONV_ILLEGAL_REPLACE_HEX,
         ucs2({0xD800}), 64, 0, 0, 2, wide("IL--D8IL--00")},
        {"non-identical as a wide hex escape", false, &big5_desc, CONV_NON_ID_REPLACE_HEX,
         ucs2({0xE9}), 64, 1, 0, 2, wide("NI--00NI--E9")},
        {"hex escape all or nothing", false, &big5_desc, CONV_NON_ID_REPLACE_HEX, ucs2({0xE9}), 47,
         FAILED, E2BIG, 0, ""},
        // A restored escape is one raw byte, which a stream of wide characters cannot hold.
        {"escape text stays text in wide output", false, &big5_desc, CONV_ILLEGAL_RESTORE_HEX,
         ucs2("AIL--41B"), 64, 0, 0, 16, wide("AIL--41B")},
        {"the same for the non-identical kind", false, &big5_desc, CONV_NON_ID_RESTORE_HEX,
         ucs2("NI--e9"), 64, 0, 0, 12, wide("NI--e9")},
        {"escape in wide input is restored", true, &big5_desc, CONV_ILLEGAL_RESTORE_HEX,
         wide("IL--41"), 16, 0, 0, 24, "A"},
    };
    for (const engine_case &c : cases) {
        // A fresh state for each case, so that nothing kept from a failed or cut conversion
        // reaches the next one.
        test::engine_state s(c.wide_input ? &big5_desc : &ucs2be_desc, c.to);
        (c.wide_input ? s.st().from_wchar : s.st().to_wchar) = 1;
        s.st().flags = c.flags;
        ASSERT_TRUE(s.open()) << c.name;
        const test::outcome o = test::iconv_once(s.cd(), c.in, c.room);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.consumed, c.consumed) << c.name;
        EXPECT_EQ(o.output, c.out) << c.name;
    }
}

// Wide input cut anywhere and wide output in small rooms give what one call gives.
TEST(DenseWide, EngineStreamsCutAnywhere) {
    // The fixed seed repeats the same texts and cuts on each run of the same build, so a failing
    // round number can be reproduced. The generator also drives the cutting, so an added or
    // removed draw changes all later rounds.
    std::mt19937 rng(4301);
    std::uniform_int_distribution<wchar_t> dense(DENSE_FIRST, DENSE_LAST);
    std::uniform_int_distribution<uint32_t> row(0, UNICODE_BIG5_TAB_ROWS - 1);
    for (int round = 0; round < 30; ++round) {
        bytes wide_text;
        bytes ucs2_text;
        // Between 1 and 200 characters, never an empty text.
        const size_t length = 1 + rng() % 200;
        for (size_t i = 0; i < length; ++i) {
            // About a third is ASCII, NUL included, so that the BIG5 output mixes one-byte and
            // two-byte characters and small rooms can end in the middle of a pair.
            wide_text += wide({rng() % 3 == 0 ? static_cast<wchar_t>(rng() % 0x80) : dense(rng)});
            ucs2_text += ucs2({rng() % 3 == 0 ? static_cast<uint32_t>(rng() % 0x80)
                                              : unicode_big5_tab[row(rng)].key});
        }
        // The whole and the split run each get their own state, because a state may carry
        // something over from one call to the next.
        wide_in whole_in(&big5_desc);
        wide_in split_in(&big5_desc);
        wide_out whole_out;
        wide_out split_out;
        for (test::engine_state *s : {&whole_in.s, &split_in.s, &whole_out.s, &split_out.s}) {
            ASSERT_TRUE(s->open());
        }
        // A 4-byte wide character becomes at most 2 bytes of BIG5, so the input size is more than
        // enough room.
        const bytes one_in = test::iconv_once(whole_in.s.cd(), wide_text, wide_text.size()).output;
        const test::stream_outcome pieces_in =
            test::convert_in_pieces(split_in.s.cd(), wide_text, rng, 11, 5, 4);
        EXPECT_EQ(pieces_in.output, one_in) << round;
        EXPECT_TRUE(pieces_in.boundaries_ok) << round;
        EXPECT_EQ(pieces_in.error, 0) << round;

        // Each 2-byte unit of UCS-2 becomes at most one 4-byte wide character, hence twice the
        // input size. Less room would cut the reference output short and make the comparison fail.
        const bytes one_out =
            test::iconv_once(whole_out.s.cd(), ucs2_text, ucs2_text.size() * 2).output;
        const test::stream_outcome pieces_out =
            test::convert_in_pieces(split_out.s.cd(), ucs2_text, rng, 7, 13, 2);
        EXPECT_EQ(pieces_out.output, one_out) << round;
        EXPECT_TRUE(pieces_out.boundaries_ok) << round;
        EXPECT_EQ(pieces_out.error, 0) << round;
    }
}

} // namespace
