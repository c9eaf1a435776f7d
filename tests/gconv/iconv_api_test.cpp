// iconv(3) converting through the gconv module (GCONV_PATH names the build
// tree's gconv directory): output room from one byte up, E2BIG retried,
// resets between streams and many threads, against the module's bytes and
// irreversible counts.
#include "gconv_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iconv.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gconvtest;

constexpr size_t FAILED = static_cast<size_t>(-1);

struct handle {
    iconv_t cd;
    handle(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~handle() {
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd);
        }
    }
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;
};

struct api_result {
    std::string out;
    size_t count = 0; // the call's result on success
    int error = 0;
};

// The whole input in one call with room for anything, then a flush.
api_result convert_once(iconv_t cd, const std::string &in) {
    std::vector<char> buf(in.size() * 12 + 64);
    char *inp = const_cast<char *>(in.data());
    size_t in_left = in.size();
    char *out = buf.data();
    size_t out_left = buf.size();
    api_result r;
    errno = 0;
    r.count = iconv(cd, &inp, &in_left, &out, &out_left);
    r.error = r.count == FAILED ? errno : 0;
    iconv(cd, nullptr, nullptr, &out, &out_left);
    r.out.assign(buf.data(), out);
    return r;
}

// The input with `room` bytes of output a call. E2BIG is retried with the
// next buffer, and with a larger one when nothing fitted; under //IGNORE,
// EILSEQ only tells that the call dropped something.
std::string convert_with_room(iconv_t cd, const std::string &in, size_t room, bool ignore) {
    std::string result;
    char *inp = const_cast<char *>(in.data());
    size_t in_left = in.size();
    size_t size = room;
    while (in_left != 0) {
        std::vector<char> buf(size);
        char *out = buf.data();
        size_t out_left = size;
        const size_t ret = iconv(cd, &inp, &in_left, &out, &out_left);
        if (ret == FAILED && errno != E2BIG && !(ignore && errno == EILSEQ)) {
            ADD_FAILURE() << "errno " << errno << " at room " << room;
            break;
        }
        result.append(buf.data(), out);
        size = out == buf.data() ? size + 1 : room;
    }
    return result;
}

bool ignores(const char *tocode) {
    return std::string(tocode).find("//IGNORE") != std::string::npos;
}

const char *const TOCODES[] = {"BIG5-ICV", "BIG5-ICV-NIHEX", "BIG5-ICV//TRANSLIT",
                               "BIG5-ICV-HEX//IGNORE"};

TEST(GconvApi, OneCallGivesTheModulesBytesAndCount) {
    // Lone surrogates, illegal input, reach the step only from UCS-4.
    const std::vector<uint16_t> text = make_text(5000, WITH_LACKING | WITH_BOMS, 3);
    const std::vector<uint16_t> illegal =
        make_text(5000, WITH_LACKING | WITH_BOMS | WITH_ILLEGAL, 3);
    const struct {
        const char *from;
        const std::vector<uint16_t> &text;
        std::string (*encode)(const std::vector<uint16_t> &);
    } sources[] = {
        {"UCS-2BE", text, to_ucs2be}, {"UTF-8", text, to_utf8}, {"UCS-4", illegal, to_ucs4}};
    for (const char *tocode : {"BIG5-ICV", "BIG5-ICV-NIHEX", "BIG5-ICV-ILHEX", "BIG5-ICV-HEX",
                               "BIG5-ICV-HEX//TRANSLIT"}) {
        for (const auto &source : sources) {
            SCOPED_TRACE(std::string(source.from) + " -> " + tocode);
            const reference_result want =
                module_convert(to_ucs2be(source.text), module_flags(tocode));
            handle h(tocode, source.from);
            ASSERT_NE(h.cd, reinterpret_cast<iconv_t>(-1));
            const api_result got = convert_once(h.cd, source.encode(source.text));
            EXPECT_EQ(first_difference(got.out, want.out), "");
            EXPECT_EQ(got.error, want.error);
            if (want.error == 0) {
                EXPECT_EQ(got.count, want.count);
            }
        }
    }
}

TEST(GconvApi, IgnoreConvertsEverythingThenReportsEilseq) {
    const std::vector<uint16_t> text = make_text(2000, WITH_LACKING | WITH_ILLEGAL, 5);
    const reference_result want = module_convert(to_ucs2be(text), module_flags("BIG5-ICV//IGNORE"));
    handle h("BIG5-ICV//IGNORE", "UCS-4");
    const api_result got = convert_once(h.cd, to_ucs4(text));
    EXPECT_EQ(first_difference(got.out, want.out), "");
    EXPECT_EQ(got.count, FAILED);
    EXPECT_EQ(got.error, EILSEQ);
}

// U+FFFE, U+FFFF and the characters beyond the BMP, which glibc's decoders
// pass on, are characters BIG5 lacks: counted, and written as the name and
// the suffix say, the plug-in's approximation (U+1D400 is "A") included.
TEST(GconvApi, CharactersUcs2LacksAreCharactersBig5Lacks) {
    const std::vector<uint32_t> chars = {'a', 0x1F600, 'b', 0xFFFE, 0xFFFF, 0x1D400, 'c'};
    const struct {
        const char *tocode;
        const char *out;
        int error;
    } cases[] = {
        {"BIG5-ICV", "a?b???c", 0},
        {"BIG5-ICV//TRANSLIT", "a?b??Ac", 0},
        {"BIG5-ICV//IGNORE", "abc", EILSEQ},
        {"BIG5-ICV//TRANSLIT//IGNORE", "a?b??Ac", 0},
        {"BIG5-ICV-ILHEX", "a?b???c", 0},
        {"BIG5-ICV-NIHEX",
         "aNI--D8NI--3DNI--DENI--00bNI--FFNI--FENI--FFNI--FFNI--D8NI--35NI--DCNI--00c", 0},
    };
    for (const auto &c : cases) {
        for (const char *from : {"UTF-8", "UTF-16", "UCS-4"}) {
            handle encode(from, "UTF-8");
            const std::string in = convert_once(encode.cd, chars_to_utf8(chars)).out;
            handle h(c.tocode, from);
            const api_result got = convert_once(h.cd, in);
            EXPECT_EQ(got.out, c.out) << c.tocode << " from " << from;
            EXPECT_EQ(got.error, c.error) << c.tocode << " from " << from;
            if (c.error == 0) {
                EXPECT_EQ(got.count, 4u) << c.tocode << " from " << from;
            }
        }
    }
}

// Random text with such characters under every name and suffix, and back
// through the names that restore the escapes: the original text.
TEST(GconvApi, CharactersUcs2LacksInTextAndBack) {
    const uint32_t extra[] = {0x1F600, 0x1F4A9, 0x20000, 0x10348, 0xFFFE, 0xFFFF};
    std::vector<uint32_t> chars;
    uint32_t seed = 31;
    for (uint16_t u : make_text(3000, WITH_LACKING, 37)) {
        seed = seed * 1103515245u + 12345u;
        chars.push_back((seed >> 8) % 10 == 0 ? extra[(seed >> 12) % std::size(extra)] : u);
    }
    const std::string utf8 = chars_to_utf8(chars);
    for (const char *tocode : {"BIG5-ICV", "BIG5-ICV//TRANSLIT", "BIG5-ICV//IGNORE",
                               "BIG5-ICV-NIHEX", "BIG5-ICV-HEX", "BIG5-ICV-HEX//TRANSLIT"}) {
        SCOPED_TRACE(tocode);
        const reference_result want = step_reference(chars, module_flags(tocode));
        handle h(tocode, "UTF-8");
        const api_result got = convert_once(h.cd, utf8);
        EXPECT_EQ(first_difference(got.out, want.out), "");
        if (!ignores(tocode)) {
            EXPECT_EQ(got.count, want.count);
        }
        if (std::string(tocode).find("HEX") != std::string::npos) {
            const std::string name = std::string(tocode).substr(0, std::string(tocode).find('/'));
            handle back("UTF-8", name.c_str());
            EXPECT_EQ(first_difference(convert_once(back.cd, got.out).out, utf8), "");
        }
    }
}

TEST(GconvApi, EveryOutputRoomGivesTheSameBytes) {
    const std::vector<uint16_t> text = make_text(300, WITH_LACKING | WITH_BOMS, 9);
    const std::string in = to_utf8(text);
    for (const char *tocode : TOCODES) {
        const std::string want = module_convert(to_ucs2be(text), module_flags(tocode)).out;
        handle h(tocode, "UTF-8");
        for (size_t room = 1; room <= 40; ++room) {
            EXPECT_EQ(first_difference(convert_with_room(h.cd, in, room, ignores(tocode)), want),
                      "")
                << tocode << " room " << room;
        }
    }
}

TEST(GconvApi, TooLittleRoomForAnEscapeIsE2bigWithoutProgress) {
    handle h("BIG5-ICV-NIHEX", "UTF-8");
    std::string in = "\xC3\xA9";
    char *inp = in.data();
    size_t in_left = in.size();
    char buf[11];
    char *out = buf;
    size_t out_left = sizeof buf;
    EXPECT_EQ(iconv(h.cd, &inp, &in_left, &out, &out_left), FAILED);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(in_left, in.size());
    EXPECT_EQ(out, buf);
}

TEST(GconvApi, ResetsBetweenStreams) {
    const std::vector<uint16_t> text = make_text(500, WITH_LACKING, 13);
    const std::string in = to_ucs2be(text);
    const reference_result want = module_convert(in, 0);
    handle h("BIG5-ICV", "UCS-2BE");
    for (int stream = 0; stream < 3; ++stream) {
        // A stream cut inside a code unit, then reset without output.
        std::string cut = in.substr(0, 7);
        char *inp = cut.data();
        size_t in_left = cut.size();
        char buf[64];
        char *out = buf;
        size_t out_left = sizeof buf;
        EXPECT_EQ(iconv(h.cd, &inp, &in_left, &out, &out_left), FAILED);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(in_left, 1u);
        EXPECT_EQ(iconv(h.cd, nullptr, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(first_difference(convert_once(h.cd, in).out, want.out), "") << stream;
    }
}

// Reading BIG5-ICV back, into UTF-8 through glibc's step after the module's
// and into UCS-2BE directly: every output room gives the original text, the
// characters BIG5 lacks included when the name restores their escapes.
TEST(GconvApi, ReadingBackGivesTheTextAtEveryRoom) {
    const std::vector<uint16_t> text = make_text(300, WITH_LACKING, 23);
    for (const char *name : {"BIG5-ICV", "BIG5-ICV-NIHEX"}) {
        const bool restores = std::string(name) == "BIG5-ICV-NIHEX";
        handle write(name, "UTF-8");
        const std::string big5 = convert_once(write.cd, to_utf8(text)).out;
        std::vector<uint16_t> expected = text;
        // Without restoring, what BIG5 lacks comes back as the "?" written for it.
        for (uint16_t &u : expected) {
            if (!restores && module_convert(to_ucs2be({u}), 0).count != 0) {
                u = '?';
            }
        }
        for (const char *to : {"UTF-8", "UCS-2BE"}) {
            const std::string want =
                std::string(to) == "UTF-8" ? to_utf8(expected) : to_ucs2be(expected);
            handle read(to, name);
            ASSERT_NE(read.cd, reinterpret_cast<iconv_t>(-1)) << name << " -> " << to;
            for (size_t room = 1; room <= 24; ++room) {
                EXPECT_EQ(first_difference(convert_with_room(read.cd, big5, room, false), want), "")
                    << name << " -> " << to << " room " << room;
            }
        }
    }
}

// Into glibc's internal form escapes are restored a run at a time: those
// whose bytes form whole UTF-16 characters become the characters, the others
// stay text.
TEST(GconvApi, EscapesReadIntoUtf8FormWholeCharactersOrStayText) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"aNI--00NI--E9b", "a\xC3\xA9"
                           "b"},
        {"aNI--41b", "aNI--41b"},
        {"NI--00NI--E9NI--41", "\xC3\xA9NI--41"},
        {"IL--D8IL--3DIL--DEIL--00!", "\xF0\x9F\x98\x80!"},
        {"aIL--D8IL--3Dc", "aIL--D8IL--3Dc"},
        {"IL--DEIL--00", "IL--DEIL--00"},
        {"NI--00NI--E", "NI--00NI--E"},
        {"\xA4\xA4NI--4eNI--2D", "\xE4\xB8\xAD\xE4\xB8\xAD"},
    };
    handle read("UTF-8", "BIG5-ICV-HEX");
    for (const auto &c : cases) {
        const api_result got = convert_once(read.cd, c.in);
        EXPECT_EQ(got.error, 0) << c.in;
        EXPECT_EQ(got.out, c.out) << c.in;
    }
    // A lead byte before an escape is illegal on its own, unless it makes a
    // character with the escape's first letter: A44E is one, and the text
    // after it is read as the decoder reads it, as into UCS-2BE.
    const api_result lead = convert_once(read.cd, "a\xFANI--00NI--E9");
    EXPECT_EQ(lead.error, EILSEQ);
    EXPECT_EQ(lead.out, "a");
    const api_result pair = convert_once(read.cd, "a\xA4NI--00NI--E9");
    EXPECT_EQ(pair.error, 0);
    EXPECT_EQ(pair.out, "a\xE5\x88\x81I--00NI--E9");
    handle ilhex("UTF-8", "BIG5-ICV-ILHEX");
    EXPECT_EQ(convert_once(ilhex.cd, "\xA4IL--41x").out, "\xE5\x84\xBFL--41x");
}

// The input in pieces of `piece` bytes, then the flushing call, with `room`
// bytes of output a call (E2BIG retried as convert_with_room does). What a
// call leaves of a cut character goes on before the next piece, as iconv(1)
// does.
std::string convert_in_pieces(iconv_t cd, const std::string &in, size_t piece, size_t room) {
    std::string result;
    std::string chunk;
    size_t pos = 0;
    size_t size = room;
    for (int calls = 0; calls < 100000; ++calls) {
        if (chunk.empty() || size == room) {
            const size_t take = std::min(piece, in.size() - pos);
            chunk += in.substr(pos, take);
            pos += take;
        }
        std::vector<char> buf(size);
        char *inp = chunk.data();
        size_t in_left = chunk.size();
        char *out = buf.data();
        size_t out_left = size;
        const bool flush = chunk.empty() && pos == in.size();
        const size_t ret = flush ? iconv(cd, nullptr, nullptr, &out, &out_left)
                                 : iconv(cd, &inp, &in_left, &out, &out_left);
        if (ret == FAILED && errno != E2BIG && errno != EINVAL) {
            ADD_FAILURE() << "errno " << errno << " at piece " << piece << " room " << room;
            return result;
        }
        result.append(buf.data(), out);
        chunk.erase(0, chunk.size() - in_left);
        if (flush && ret == 0) {
            return result;
        }
        size = out == buf.data() && ret == FAILED && errno == E2BIG ? size + 1 : room;
    }
    ADD_FAILURE() << "no end at piece " << piece << " room " << room;
    return result;
}

// The flushing call with `room` bytes at a time, until it succeeds.
std::string flush_with_room(iconv_t cd, size_t room) {
    std::string result;
    for (int calls = 0; calls < 100; ++calls) {
        std::vector<char> buf(room);
        char *out = buf.data();
        size_t out_left = room;
        const size_t ret = iconv(cd, nullptr, nullptr, &out, &out_left);
        result.append(buf.data(), out);
        if (ret == 0) {
            return result;
        }
        EXPECT_EQ(errno, E2BIG);
    }
    ADD_FAILURE() << "the flush makes no progress with room " << room;
    return result;
}

// Escapes cut between calls are held in the descriptor's state and written
// at the flushing call: pieces of every size, then the flush, give what one
// call gives, into glibc's internal form (UTF-8) and into UCS-2BE directly.
TEST(GconvApi, EscapesCutBetweenCallsAreHeldUntilTheFlush) {
    const char *const parts[] = {"ab ",
                                 "\xA4\xA4",
                                 "NI--00NI--E9",
                                 "IL--41",
                                 "NI--4",
                                 "NI-",
                                 "NI--00NI--E",
                                 "NI--e9",
                                 "NIL--41",
                                 "\n",
                                 "IL--D8IL--3DIL--DEIL--00",
                                 "IL--D8IL--3D",
                                 "IL--DC",
                                 "IL--DEIL--00"};
    std::string in;
    uint32_t seed = 41;
    while (in.size() < 400) {
        seed = seed * 1103515245u + 12345u;
        in += parts[(seed >> 8) % std::size(parts)];
    }
    in += "NI--00NI--E"; // held at the end of the last call too
    for (const char *name : {"BIG5-ICV-HEX", "BIG5-ICV-NIHEX", "BIG5-ICV-ILHEX", "BIG5-ICV"}) {
        for (const char *to : {"UTF-8", "UCS-2BE"}) {
            handle h(to, name);
            const std::string want = convert_once(h.cd, in).out;
            for (size_t piece = 1; piece <= 30; ++piece) {
                for (size_t room : {1, 3, 4096}) {
                    EXPECT_EQ(first_difference(convert_in_pieces(h.cd, in, piece, room), want), "")
                        << name << " -> " << to << " pieces of " << piece << ", room " << room;
                }
            }
        }
    }
    handle h("UTF-8", "BIG5-ICV-HEX");
    EXPECT_EQ(convert_in_pieces(h.cd, "aNI--00NI--E9b", 6, 64), "a\xC3\xA9"
                                                                "b");
}

// What is held at the end of a call comes out only at the flushing call, as
// far as each call's room allows; a reset without output drops it. Into
// UCS-2BE the engine holds a cut escape; into glibc's internal form a run
// of escapes that forms no character yet is held with it.
TEST(GconvApi, HeldEscapeComesOutAtTheFlushOnly) {
    const struct {
        const char *to;
        std::string in;
        std::string held; // as written, after the leading "a"
    } cases[] = {
        {"UTF-8", "aNI--00NI--E", "NI--00NI--E"},
        {"UCS-2BE", "aNI--E", std::string("\0N\0I\0-\0-\0E", 10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        const size_t unit = std::string(c.to) == "UTF-8" ? 1 : 2;
        handle h(c.to, "BIG5-ICV-HEX");
        std::string in = c.in;
        char *inp = in.data();
        size_t in_left = in.size();
        char buf[64];
        char *out = buf;
        size_t out_left = sizeof buf;
        EXPECT_EQ(iconv(h.cd, &inp, &in_left, &out, &out_left), 0u);
        EXPECT_EQ(in_left, 0u);
        EXPECT_EQ(static_cast<size_t>(out - buf), unit); // "a" only, until the flush
        EXPECT_EQ(flush_with_room(h.cd, unit), c.held);
        inp = in.data();
        in_left = in.size();
        EXPECT_EQ(iconv(h.cd, &inp, &in_left, &out, &out_left), 0u);
        EXPECT_EQ(iconv(h.cd, nullptr, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(flush_with_room(h.cd, unit), "");
    }
}

TEST(GconvApi, IllegalBig5StopsWithEilseqAtIt) {
    handle read("UTF-8", "BIG5-ICV");
    std::string in = "ab\x80"
                     "c";
    char *inp = in.data();
    size_t in_left = in.size();
    char buf[16];
    char *out = buf;
    size_t out_left = sizeof buf;
    EXPECT_EQ(iconv(read.cd, &inp, &in_left, &out, &out_left), FAILED);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(in_left, 2u);
    EXPECT_EQ(std::string(buf, out), "ab");
}

TEST(GconvThreads, ManyThreadsShareTheSteps) {
    const std::vector<uint16_t> text = make_text(3000, WITH_LACKING | WITH_BOMS, 17);
    const std::string utf8 = to_utf8(text);
    std::vector<std::string> want;
    for (const char *tocode : TOCODES) {
        want.push_back(module_convert(to_ucs2be(text), module_flags(tocode)).out);
    }
    // Reading back: the BIG5-ICV-HEX text into UTF-8, the module's step
    // followed by glibc's; the byte-order marks do not come back.
    const std::string hex_text = module_convert(to_ucs2be(text), module_flags("BIG5-ICV-HEX")).out;
    std::vector<uint16_t> without_boms;
    for (uint16_t u : text) {
        if (u != 0xFEFF) {
            without_boms.push_back(u);
        }
    }
    const std::string read_want = to_utf8(without_boms);
    // glibc sets a step up (our gconv_init) under a lock of its own, which
    // ThreadSanitizer cannot see inside the uninstrumented C library: one
    // descriptor of each conversion is held here, so that the steps are set
    // up before the threads start and stay so, as a long-running program has them.
    std::vector<std::unique_ptr<handle>> held;
    for (const char *tocode : TOCODES) {
        held.push_back(std::make_unique<handle>(tocode, "UTF-8"));
    }
    held.push_back(std::make_unique<handle>("UTF-8", "BIG5-ICV-HEX"));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const size_t room = 1 + static_cast<size_t>(t * 7 + round) % 64;
                if (round % 4 == 3) {
                    handle h("UTF-8", "BIG5-ICV-HEX");
                    if (convert_with_room(h.cd, hex_text, room, false) != read_want) {
                        ++mismatches;
                    }
                    continue;
                }
                const size_t which = static_cast<size_t>(t + round) % std::size(TOCODES);
                handle h(TOCODES[which], "UTF-8");
                const std::string got =
                    convert_with_room(h.cd, utf8, room, ignores(TOCODES[which]));
                if (got != want[which]) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
