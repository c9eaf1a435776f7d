// Characters an escape candidate holds from an earlier call: written one whole
// character at a time as far as they fit, so that a caller whose output
// buffer holds one character always gets on, and followed by the room test
// like every other character. Both directions, each through its pair's
// compiled loop and through the descriptor pointers.
#include "icv/engine.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test::bytes;
using test::FAILED;
using test::hex_bytes;
using test::ucs2;

constexpr int IL_RESTORE = CONV_ILLEGAL_RESTORE_HEX;
constexpr int NI_RESTORE = CONV_NON_ID_RESTORE_HEX;
constexpr int BOTH_RESTORE = IL_RESTORE | NI_RESTORE;

enum class direction { forward, reverse };

struct path {
    const char *name;
    direction dir;
    bool compiled; // the pair's own loop, else the descriptor pointers
};

const path PATHS[] = {{"UCS-2BE to BIG5, compiled loop", direction::forward, true},
                      {"UCS-2BE to BIG5, descriptors", direction::forward, false},
                      {"BIG5 to UCS-2BE, compiled loop", direction::reverse, true},
                      {"BIG5 to UCS-2BE, descriptors", direction::reverse, false}};

// Both pairs' compiled loops, offered to the engine by every call here.
const generic_pair_loop *const BOTH_LOOPS[] = {&ucs2be_big5::loop, &big5_ucs2be::loop};
const generic_pair_list BOTH_PAIRS = {BOTH_LOOPS, 2};

size_t both_pairs_iconv(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft) {
    return generic_iconv_with(BOTH_PAIRS, st, inbuf, inbytesleft, outbuf, outbytesleft);
}

// Copies of the descriptors make the engine take the descriptor-pointer path.
const encoding_desc UCS2BE_COPY = ucs2be_desc;
const encoding_desc BIG5_COPY = big5_desc;
const encoding_desc BIG5_DECODE_COPY = big5_decode_desc;

class pair_state {
  public:
    pair_state(const path &p, int flags) {
        const bool fwd = p.dir == direction::forward;
        st_.from_enc = fwd ? (p.compiled ? &ucs2be_desc : &UCS2BE_COPY)
                           : (p.compiled ? &big5_decode_desc : &BIG5_DECODE_COPY);
        st_.to_enc = fwd ? (p.compiled ? &big5_desc : &BIG5_COPY)
                         : (p.compiled ? &ucs2be_desc : &UCS2BE_COPY);
        EXPECT_EQ(_generic_iconv_open(&st_), 1);
        st_.flags = flags;
        EXPECT_EQ(generic_pair_loop_for(BOTH_PAIRS, &st_) != nullptr, p.compiled);
    }
    ~pair_state() { _generic_iconv_close(&st_); }
    pair_state(const pair_state &) = delete;
    pair_state &operator=(const pair_state &) = delete;

    test::outcome call(const bytes &in, size_t room) {
        return test::call_once(both_pairs_iconv, &st_, &in, room);
    }
    test::outcome flush(size_t room) {
        return test::call_once(both_pairs_iconv, &st_, nullptr, room);
    }
    void set_flags(int flags) { ASSERT_EQ(_icv_iconvctl(&st_, REQ_SET_FLAGS, &flags), 0); }
    const conv_state &st() const { return st_; }

  private:
    conv_state st_{};
};

// The input of a direction for a text of ASCII and two stand-ins: '#' for an
// ideograph (U+4E00, BIG5 A4 40) and '!' for illegal input (a surrogate
// half, a byte 0x80).
bytes input(direction dir, const std::string &text) {
    bytes in;
    for (char c : text) {
        if (dir == direction::forward) {
            in += c == '#' ? ucs2({0x4E00}) : c == '!' ? ucs2({0xD800}) : ucs2(std::string(1, c));
        } else {
            in += c == '#' ? hex_bytes({0xA4, 0x40}) : c == '!' ? hex_bytes({0x80}) : bytes(1, c);
        }
    }
    return in;
}

// What the target writes for ASCII text.
bytes output(direction dir, const std::string &ascii) {
    return dir == direction::forward ? bytes(ascii) : ucs2(ascii);
}

// The item of a case that a direction sees.
struct held_case {
    const char *name;
    int flags;         // at the open
    std::string first; // held whole
    int later_flags;   // set before the second call
    std::string second;
    size_t room;         // of the second call, in characters of the target
    size_t consumed;     // of the second call, in characters of the source
    std::string written; // by the second call, as ASCII
};

// The held characters, and those after them, fill the room exactly: the call
// ends there with E2BIG, as it does when nothing was held, and the input
// after them stays unconsumed even when it would write nothing.
TEST(HeldEscape, TheRoomTestFollowsTheHeldCharacters) {
    const held_case cases[] = {
        {"restoring switched off, then illegal input discarded", IL_RESTORE, "I",
         CONV_ILLEGAL_DISCARD, "A!", 2, 1, "IA"},
        {"restoring switched off, then a cut character", IL_RESTORE, "IL--", 0, "E#", 5, 1,
         "IL--E"},
        {"restoring switched off, held text alone fills the room", NI_RESTORE, "NI--f", 0, "#", 5,
         0, "NI--f"},
        {"restoring on, then illegal input discarded", IL_RESTORE | CONV_ILLEGAL_DISCARD, "IL",
         IL_RESTORE | CONV_ILLEGAL_DISCARD, "!A", 2, 0, "IL"},
        {"restoring on, then a cut character", NI_RESTORE, "NI--f", NI_RESTORE, "#", 5, 0, "NI--f"},
        {"restoring on, an escape after the held text", IL_RESTORE, "IL", IL_RESTORE, "IL--41", 2,
         0, "IL"},
    };
    for (const path &p : PATHS) {
        const size_t unit = p.dir == direction::forward ? 1 : 2; // target bytes of ASCII
        for (const held_case &c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            pair_state s(p, c.flags);
            const bytes first = input(p.dir, c.first);
            ASSERT_EQ(s.call(first, 1).consumed, first.size());
            ASSERT_EQ(s.st().hex_len, static_cast<int>(c.first.size()));
            s.set_flags(c.later_flags);
            bytes second = input(p.dir, c.second);
            if (c.second.back() == '#') {
                second.pop_back(); // the ideograph cut after its first byte
            }
            const test::outcome o = s.call(second, c.room * unit);
            EXPECT_EQ(o.result, FAILED);
            EXPECT_EQ(o.error, E2BIG);
            EXPECT_EQ(o.consumed, input(p.dir, c.second.substr(0, c.consumed)).size());
            EXPECT_EQ(o.output, output(p.dir, c.written));
            EXPECT_EQ(s.st().hex_len, 0);
        }
    }
}

// The cases of the report that found the fault, byte for byte.
TEST(HeldEscape, TheReportedCases) {
    for (const path &p : PATHS) {
        SCOPED_TRACE(p.name);
        pair_state s(p, IL_RESTORE);
        if (p.dir == direction::reverse) {
            ASSERT_EQ(s.call("I", 2).consumed, 1u);
            s.set_flags(CONV_ILLEGAL_DISCARD);
            const test::outcome o = s.call(hex_bytes({0x41, 0x80}), 4);
            EXPECT_EQ(o.result, FAILED);
            EXPECT_EQ(o.error, E2BIG);
            EXPECT_EQ(o.consumed, 1u);
            EXPECT_EQ(o.output, hex_bytes({0x00, 0x49, 0x00, 0x41}));
        } else {
            ASSERT_EQ(s.call(ucs2("IL--"), 1).consumed, 8u);
            s.set_flags(0);
            const test::outcome o = s.call(hex_bytes({0x00, 0x45, 0x00}), 5);
            EXPECT_EQ(o.result, FAILED);
            EXPECT_EQ(o.error, E2BIG);
            EXPECT_EQ(o.consumed, 2u);
            EXPECT_EQ(o.output, "IL--E");
        }
    }
}

// Written in part, the rest of a held candidate is no candidate of its own:
// "I-" left of "NI-" must not become an escape with the "--41" that follows.
TEST(HeldEscape, TheRestOfACandidateWrittenInPartIsText) {
    for (const path &p : PATHS) {
        SCOPED_TRACE(p.name);
        pair_state s(p, BOTH_RESTORE);
        ASSERT_EQ(s.call(input(p.dir, "NI-"), 1).consumed, input(p.dir, "NI-").size());
        const bytes rest = input(p.dir, "--41");
        const size_t one_char = p.dir == direction::forward ? 1 : 2;
        test::outcome o = s.call(rest, one_char);
        EXPECT_EQ(o.error, E2BIG);
        EXPECT_EQ(o.consumed, 0u);
        EXPECT_EQ(o.output, output(p.dir, "N"));
        EXPECT_EQ(s.st().hex_len, 2);
        o = s.call(rest, 64);
        EXPECT_EQ(o.result, 0u);
        EXPECT_EQ(o.output, output(p.dir, "I---41"));
    }
}

// A flush writes what it can, a whole character at a time, and keeps the rest.
TEST(HeldEscape, AFlushWritesWhatFitsAndKeepsTheRest) {
    for (const path &p : PATHS) {
        SCOPED_TRACE(p.name);
        pair_state s(p, IL_RESTORE);
        ASSERT_EQ(s.call(input(p.dir, "IL--4"), 1).output, "");
        const size_t unit = p.dir == direction::forward ? 1 : 2;
        test::outcome f = s.flush(unit - 1);
        EXPECT_EQ(f.error, E2BIG);
        EXPECT_EQ(f.output, ""); // room for no character
        EXPECT_EQ(s.st().hex_len, 5);
        f = s.flush(3 * unit);
        EXPECT_EQ(f.result, FAILED);
        EXPECT_EQ(f.error, E2BIG);
        EXPECT_EQ(f.output, output(p.dir, "IL-"));
        EXPECT_EQ(s.st().hex_len, 2);
        f = s.flush(2 * unit);
        EXPECT_EQ(f.result, 0u);
        EXPECT_EQ(f.output, output(p.dir, "-4"));
        EXPECT_EQ(s.flush(64).output, "");
    }
}

struct stream {
    bytes output;
    size_t consumed = 0;
    int error = 0;
    bool finished = true;
};

// Converts `in` in pieces of `piece` bytes (each call's input runs on from
// what is still unconsumed) and flushes, every call and every flush with the
// same `room`, as a caller with a fixed output buffer does. A stream that
// takes more calls than it has bytes, and some, has hung.
stream with_fixed_room(const path &p, int flags, const bytes &in, size_t piece, size_t room) {
    pair_state s(p, flags);
    stream r;
    size_t end = 0;
    int calls_left = static_cast<int>(4 * in.size() + 16);
    while (r.consumed < in.size() && r.error == 0) {
        if (--calls_left < 0) {
            r.finished = false;
            return r;
        }
        end = std::min(in.size(), std::max(end, r.consumed) + piece);
        const test::outcome o = s.call(in.substr(r.consumed, end - r.consumed), room);
        r.consumed += o.consumed;
        r.output += o.output;
        const bool retry = o.error == E2BIG || (o.error == EINVAL && end < in.size());
        if (o.result == FAILED && !retry) {
            r.error = o.error;
        }
    }
    for (;;) {
        if (--calls_left < 0) {
            r.finished = false;
            return r;
        }
        const test::outcome f = s.flush(room);
        r.output += f.output;
        if (f.result != FAILED) {
            return r;
        }
    }
}

stream in_one_call(const path &p, int flags, const bytes &in) {
    pair_state s(p, flags);
    const test::outcome o = s.call(in, 64 + 4 * in.size());
    return {o.output + s.flush(64).output, o.consumed, o.error, true};
}

// Text of candidates that fail after being held, at the end, before an
// ideograph, before illegal input, or that turn into other candidates.
TEST(HeldEscape, OneCharacterOfRoomAlwaysFinishesAsOneCallDoes) {
    const std::string texts[] = {
        "IL--4G",      "IL--4#",       "IL--4!x",   "IL--4",         "NI--e",
        "NIL--41",     "NI---41",      "IL--41IL-", "aIL--4IL--4Gb", "IL-#IL--",
        "ILIL--IL--4", "NI--e9NI--eG", "IIL--4!",   "#NI--#IL--4",
    };
    const int flag_words[] = {IL_RESTORE, NI_RESTORE, BOTH_RESTORE,
                              BOTH_RESTORE | CONV_ILLEGAL_DISCARD,
                              BOTH_RESTORE | CONV_ILLEGAL_SUBST};
    for (const path &p : PATHS) {
        // The most that one character here writes: a two-byte BIG5 character, a code unit.
        for (size_t room = 2; room <= 12; ++room) {
            for (const int flags : flag_words) {
                for (const std::string &text : texts) {
                    const bytes in = input(p.dir, text);
                    const stream whole = in_one_call(p, flags, in);
                    // An escape cut inside a code unit is not restored: pieces
                    // end on characters.
                    const size_t step = p.dir == direction::forward ? 2 : 1;
                    for (size_t piece = step; piece <= in.size(); piece += step) {
                        const stream split = with_fixed_room(p, flags, in, piece, room);
                        ASSERT_TRUE(split.finished)
                            << p.name << " text " << text << " flags " << flags << " piece "
                            << piece << " room " << room;
                        ASSERT_EQ(split.output, whole.output)
                            << p.name << " text " << text << " flags " << flags << " piece "
                            << piece << " room " << room;
                        ASSERT_EQ(split.consumed, whole.consumed) << p.name << " text " << text;
                        ASSERT_EQ(split.error, whole.error) << p.name << " text " << text;
                    }
                }
            }
        }
    }
}

} // namespace
