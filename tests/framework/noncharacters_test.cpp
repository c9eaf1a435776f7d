// U+FFFE and U+FFFF in every reader, by one rule: a UCS-2 reader (either
// byte order) takes them as illegal input, as UCS-2 has it (a byte-swapped
// mark reads as U+FFFE); every reader of a form that carries all scalar
// values (UTF-8, UCS-4) takes them as characters the target lacks. The
// rule is the reader's, so it holds whatever the target. (The gconv module
// reads glibc's INTERNAL as the UCS-4 readers do: tests/gconv.)
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "icv/framework.h"

namespace {

enum class outcome { illegal, lacking };

struct reader_case {
    const char *from;
    std::string fffe;
    std::string ffff;
    outcome expected;
};

TEST(Noncharacters, EachReaderFollowsItsFormsRule) {
    const reader_case readers[] = {
        {"UCS-2BE", "\xFF\xFE", std::string("\xFF\xFF"), outcome::illegal},
        {"UCS-2LE", "\xFE\xFF", std::string("\xFF\xFF"), outcome::illegal},
        {"UCS-4LE", std::string("\xFE\xFF\x00\x00", 4), std::string("\xFF\xFF\x00\x00", 4),
         outcome::lacking},
        {"UTF-8", "\xEF\xBF\xBE", "\xEF\xBF\xBF", outcome::lacking},
    };
    int pairs = 0;
    for (const reader_case &r : readers) {
        for (const char *to : {"BIG5", "CP950", "BIG5-HKSCS"}) {
            const icv_t cd = icv_open_attr(to, r.from, 0, FW_MODULE_DIR);
            if (cd == ICV_OPEN_FAILED) {
                continue; // no module for the pair
            }
            ++pairs;
            for (const std::string &in : {r.fffe, r.ffff}) {
                char buf[16];
                char *inp = const_cast<char *>(in.data());
                size_t left = in.size();
                char *outp = buf;
                size_t room = sizeof buf;
                errno = 0;
                const size_t result = icv_iconv(cd, &inp, &left, &outp, &room);
                const std::string pair = std::string(r.from) + " -> " + to;
                if (r.expected == outcome::illegal) {
                    EXPECT_EQ(result, static_cast<size_t>(-1)) << pair;
                    EXPECT_EQ(errno, EILSEQ) << pair;
                    EXPECT_EQ(left, in.size()) << pair;
                } else {
                    EXPECT_EQ(result, 1u) << pair << ": one character the target lacks";
                    EXPECT_EQ(std::string(buf, outp), "?") << pair;
                }
            }
            icv_close(cd);
        }
    }
    // At least UCS-2BE, UCS-2LE and UCS-4LE to BIG5, UCS-2BE to CP950, UTF-8 to all three.
    EXPECT_GE(pairs, 7);
}

} // namespace
