// The gconv module's loop for glibc's internal form -> BIG5 against the
// engine's descriptor-pointer loop: for every block kernel this CPU runs,
// every flag word of the writing direction, piece size and output room, call
// by call, the same result; no byte past the room is written.
#include "BIG5_decode.h"
#include "gconv_pairs.h"
#include "internal_ucs4.h"
#include "kernel_levels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Everything a caller can observe from one conversion call. The defaulted comparison covers all
// four members, so a single ASSERT_EQ checks the return value, the errno, the bytes consumed and
// the bytes written.
struct call_result {
    size_t result = 0;
    int error = 0;
    size_t consumed = 0;
    std::string output;
    bool operator==(const call_result &) const = default;
};

// A conversion state that can be driven through either path. The pair loop matters only for fast
// calls; slow calls go to _generic_iconv and ignore it. The conv_state lives across calls, so
// whatever one call leaves in it is seen by the next.
struct state {
    conv_state st{};
    const generic_pair_loop *loop;
    state(const encoding_desc *from, int flags, translit_fn_t fn,
          const encoding_desc *to = &big5_desc,
          const generic_pair_loop *pair = &internal_big5_pair_loop)
        : loop(pair) {
        st.from_enc = from;
        st.to_enc = to;
        st.flags = flags;
        st.translit_fn = fn;
    }

    // The output buffer has this many bytes behind the room announced to the converter, so a store
    // of up to 32 bytes past the end lands in owned memory and shows up as a changed byte.
    static constexpr size_t GUARD = 32;
    static constexpr char UNTOUCHED = '\xA5';

    call_result call(const std::string &in, size_t room, bool fast) {
        std::vector<char> buf(room + GUARD, UNTOUCHED);
        char *inp = const_cast<char *>(in.data());
        size_t in_left = in.size();
        char *out = buf.data();
        size_t out_left = room;
        errno = 0;
        call_result r;
        r.result = fast ? loop->convert(&st, &inp, &in_left, &out, &out_left)
                        : _generic_iconv(&st, &inp, &in_left, &out, &out_left);
        // errno is kept only for a failed call; after a success it is recorded as 0, so that a
        // value left behind by one path cannot make equal results differ.
        r.error = r.result == static_cast<size_t>(-1) ? errno : 0;
        r.consumed = in.size() - in_left;
        // The call moves out forward, so the distance from the buffer's start is what was written.
        r.output.assign(buf.data(), out);
        for (size_t i = room; i < buf.size(); ++i) {
            EXPECT_EQ(buf[i], UNTOUCHED) << "byte " << i << " of " << room << " room written";
        }
        return r;
    }
};

class InternalLoop : public test::per_kernel_level {};
INSTANTIATE_PER_KERNEL_LEVEL(InternalLoop);

// Appends the value in the host's byte order, which is how glibc's internal form is laid out.
void put(std::string *in, uint32_t value) {
    in->append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Runs of ASCII and of table characters long enough for whole kernel
// blocks, broken by what each policy handles.
std::string random_input(std::mt19937 &rng, size_t values) {
    const std::vector<std::vector<uint32_t>> pieces = {{'T', 'h', 'e', ' ', 'f', 'o', 'x', ' '},
                                                       {0x4E00, 0x4E59, 0x3000, 0xFF0C},
                                                       {0xE9},
                                                       {0x20AC, 0x2015, 0xFB01},
                                                       {0x1F600},
                                                       {0xFFFE},
                                                       {0xFEFF},
                                                       {0x0000},
                                                       {0xFFFF},
                                                       {0x7F, 0x80, 0xA2, 0xFF64},
                                                       {0x10FFFF}};
    std::string in;
    while (in.size() < values * INTERNAL_UNIT) {
        // A quarter of the picks give any value below 0x10000, surrogates included, a quarter give
        // a table run and half give one of the fixed pieces. The last pick may carry the text past
        // the requested length.
        const uint32_t pick = rng() % 4;
        if (pick == 0) {
            put(&in, static_cast<uint32_t>(rng() % 0x10000));
        } else if (pick == 1) {
            // Forty table keys in a row are 160 bytes. The index runs from 200 to 13199, so the
            // table must keep at least 13200 entries.
            for (int i = 0; i < 40; ++i) {
                put(&in, unicode_big5_tab[200 + rng() % 13000].key);
            }
        } else {
            for (uint32_t v : pieces[rng() % pieces.size()]) {
                put(&in, v);
            }
        }
    }
    return in;
}

// Loads the plugin once and keeps it loaded for the rest of the process, since the states hold a
// pointer into it. Gives null when the library or the symbol is not found, which the test asserts
// against.
translit_fn_t real_plugin() {
    static void *lib = dlopen(PLUGIN, RTLD_NOW);
    return lib ? reinterpret_cast<translit_fn_t>(dlsym(lib, "transliterate")) : nullptr;
}

constexpr int WRITING_FLAGS[] = {CONV_ILLEGAL_SUBST,       CONV_ILLEGAL_DISCARD,
                                 CONV_ILLEGAL_REPLACE_HEX, CONV_NON_ID_DISCARD,
                                 CONV_NON_ID_REPLACE_HEX,  CONV_NON_ID_TRANSLIT};

TEST_P(InternalLoop, SameAsDescriptorPath) {
    const translit_fn_t plugin = real_plugin();
    ASSERT_NE(plugin, nullptr);
    // A copy of the descriptor: no compiled loop is listed for it.
    const encoding_desc slow_desc = internal_ucs4_desc;
    std::mt19937 rng(2468);
    // Six flags make 64 combinations, and each gets its own random text from the one seeded
    // generator, so a failure can be repeated.
    for (int combo = 0; combo < (1 << std::size(WRITING_FLAGS)); ++combo) {
        const int flags = test::flags_of(combo, WRITING_FLAGS);
        const std::string in = random_input(rng, 2000);
        // From one character a call (4 bytes) through 9 and 256 characters to the whole text at
        // once.
        for (size_t piece : {size_t{4}, size_t{36}, size_t{1024}, in.size()}) {
            state fast(&internal_ucs4_desc, flags, plugin);
            state slow(&slow_desc, flags, plugin);
            size_t pos = 0;
            for (size_t call = 0; pos < in.size(); ++call) {
                const std::string chunk = in.substr(pos, piece);
                // The room is never 0 and changes with each call, so a call that stopped for lack
                // of room is followed by one with a different room. With combo 3 it goes 4, 11, 18
                // up to 697 and then starts again at 4.
                const size_t room = 1 + (call * 7 + static_cast<size_t>(combo)) % 700;
                const call_result want = slow.call(chunk, room, false);
                const call_result got = fast.call(chunk, room, true);
                ASSERT_EQ(got, want) << "flags " << flags << " piece " << piece << " call " << call
                                     << " room " << room;
                // Both paths consumed the same amount here, or the assertion would have ended the
                // test. What was left over is offered again at the start of the next chunk.
                pos += want.consumed;
                // The offending character stays unconsumed under these flags, and this loop has no
                // limit on calls, so it has to stop here.
                if (want.error == EILSEQ) {
                    break;
                }
            }
        }
    }
}

// BIG5 -> glibc's internal form: the reading step's loop against the same
// path, on BIG5 with illegal bytes, lead bytes before ASCII and escapes.
TEST_P(InternalLoop, ReadingSameAsDescriptorPath) {
    const encoding_desc slow_desc = big5_decode_desc;
    const char *const pieces[] = {"ab ",   "\xA4\xA4\xA4\x40", "NI--00",   "IL--4", "\x80",
                                  "\xA4x", "\xF9\xFE",         "\xC8\xA1", "\xFF",  "\0"};
    std::mt19937 rng(97);
    constexpr int READING_FLAGS[] = {CONV_ILLEGAL_SUBST, CONV_ILLEGAL_DISCARD,
                                     CONV_ILLEGAL_REPLACE_HEX, CONV_NON_ID_RESTORE_HEX,
                                     CONV_ILLEGAL_RESTORE_HEX};
    // Five flags, so 32 combinations.
    for (int combo = 0; combo < (1 << std::size(READING_FLAGS)); ++combo) {
        const int flags = test::flags_of(combo, READING_FLAGS);
        std::string in;
        while (in.size() < 3000) {
            in += rng() % 3 == 0 ? std::string(1, static_cast<char>(rng() % 256))
                                 : std::string(pieces[rng() % std::size(pieces)]);
        }
        // One-byte and seven-byte pieces cut two-byte characters apart; the larger ones leave room
        // for whole kernel blocks.
        for (size_t piece : {size_t{1}, size_t{7}, size_t{512}, in.size()}) {
            state fast(&big5_decode_desc, flags, nullptr, &internal_ucs4_desc,
                       &big5_internal_pair_loop);
            state slow(&slow_desc, flags, nullptr, &internal_ucs4_desc);
            size_t pos = 0;
            for (size_t call = 0; pos < in.size() && call < 20000; ++call) {
                const std::string chunk = in.substr(pos, piece);
                const size_t room = 1 + (call * 5 + static_cast<size_t>(combo)) % 300;
                const call_result want = slow.call(chunk, room, false);
                const call_result got = fast.call(chunk, room, true);
                ASSERT_EQ(got, want) << "flags " << flags << " piece " << piece << " call " << call
                                     << " room " << room;
                pos += want.consumed;
                // A lead byte at the end of a longer chunk is offered again together with its
                // trail byte, because pos stops just before it. When nothing was consumed, as with
                // a lead byte in a one-byte piece, the next chunk would be the same bytes again,
                // so the loop ends.
                if (want.error == EILSEQ || (want.error == EINVAL && want.consumed == 0)) {
                    break;
                }
            }
        }
    }
}

} // namespace
