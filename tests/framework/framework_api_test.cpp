// The framework library against fixture modules: opening by name, refusing
// bad names and broken modules, choosing the module directory, forwarding
// the calls, and unloading a module with its last conversion.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "icv/framework.h"
#include "subprocess.h"

namespace {

// Kept as a std::string so that a test can append a file name or "/./" to it. The library's calls
// take its c_str(), which stays valid because the string is constant.
const std::string FIXTURES = FW_FIXTURE_DIR;

// Runs one icv_iconv call over the whole input and returns the bytes written, even when the call
// fails part way; a caller that cares passes result to see the return value. The input is taken by
// value because the call wants a non-const pointer. Six input bytes get 6 * 2 + 16 = 28 bytes of
// room; if 22 are left afterwards, the output is cut to 6.
std::string convert(icv_t cd, std::string in, size_t *result = nullptr) {
    std::string out(in.size() * 2 + 16, '\0');
    char *from = in.data();
    size_t left = in.size();
    char *to = out.data();
    size_t room = out.size();
    size_t r = icv_iconv(cd, &from, &left, &to, &room);
    if (result != nullptr) {
        *result = r;
    }
    out.resize(out.size() - room);
    return out;
}

bool module_is_loaded(const std::string &file) {
    // With RTLD_NOLOAD dlopen loads nothing and gives a handle only if the library is in the
    // process already. That handle still counts as a reference, so it has to be closed again, or
    // the check itself would keep the module loaded and spoil later checks.
    void *h = dlopen((FIXTURES + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        dlclose(h);
    }
    return h != nullptr;
}

// Sets an environment variable for the length of a scope, or unsets it when value is null, and
// puts the former state back at the end. Only the pointer to the name is kept, so the name must
// outlive the object.
class env_var {
  public:
    env_var(const char *name, const char *value) : name_(name) {
        if (const char *old = getenv(name)) {
            // The old value is copied before setenv or unsetenv runs, since either may invalidate
            // the string that getenv returned.
            old_ = old;
            had_ = true;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~env_var() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char *name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty string; old_ is empty in
    // both cases.
    bool had_ = false;
};

TEST(FrameworkOpen, ConvertsThroughTheModuleAndCloses) {
    icv_t cd = icv_open_attr("TEST", "TEST", 0, FIXTURES.c_str());
    ASSERT_NE(cd, ICV_OPEN_FAILED) << icv_open_error();
    EXPECT_STREQ(icv_open_error(), "");
    size_t result = 0;
    // The literal is split after \x80 because a hexadecimal escape takes every hex digit that
    // follows, and the "c" would become part of it. Of the six input bytes only 0x80 is counted:
    // the pair FE 01 is copied as one character, so the result is 1.
    EXPECT_EQ(convert(cd,
                      "ab\x80"
                      "c\xFE\x01",
                      &result),
              "ab?c\xFE\x01");
    EXPECT_EQ(result, 1u) << "the module's count of non-identical characters";

    // The module's own call on its handle converts as icv_iconv does.
    icv_iconv_fn_t call = nullptr;
    void *handle = nullptr;
    // The function goes with the handle returned beside it, not with cd. Both are used before
    // icv_close(cd), while the conversion they belong to is still open.
    ASSERT_EQ(icv_module_call(cd, &call, &handle), 0);
    char in[] = "x\x80";
    char *inp = in;
    size_t in_left = 2;
    char out[8];
    char *outp = out;
    size_t out_left = sizeof out;
    EXPECT_EQ(call(handle, &inp, &in_left, &outp, &out_left), 1u);
    EXPECT_EQ(std::string(out, sizeof out - out_left), "x?");
    EXPECT_EQ(icv_close(cd), 0);
}

TEST(FrameworkOpen, PassesErrorsOfAConversionCallThrough) {
    icv_t cd = icv_open_attr("TEST", "TEST", 0, FIXTURES.c_str());
    ASSERT_NE(cd, ICV_OPEN_FAILED);
    std::string in = "ab\xFF";
    char *from = in.data();
    size_t left = in.size();
    // One byte of room makes the two errors come in turn. The first call writes "a" and finds no
    // room for "b": E2BIG with 2 bytes left. The second, given fresh room, writes "b" and meets
    // 0xFF: EILSEQ with 1 byte left. The room is used up by then, but the fixture converts a
    // character before it compares the output room, so the illegal byte is what it reports.
    char out[1];
    char *to = out;
    size_t room = sizeof out;
    errno = 0;
    EXPECT_EQ(icv_iconv(cd, &from, &left, &to, &room), static_cast<size_t>(-1));
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(left, 2u);
    room = 1;
    to = out;
    EXPECT_EQ(icv_iconv(cd, &from, &left, &to, &room), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(left, 1u) << "stopped at the illegal byte";
    icv_close(cd);
}

TEST(FrameworkOpen, RefusesInvalidNamesBeforeLookingForAModule) {
    // One byte over the longest name taken; the 128 bytes of longest below are the other side of
    // that limit.
    const std::string long_name(129, 'A');
    const char *invalid[] = {"",      ".TEST",  "TE/ST",  "../TEST", "TE..ST",         "TE ST",
                             "TE%ST", "TE\\ST", "TEST\n", "TÉST",    long_name.c_str()};
    for (const char *name : invalid) {
        EXPECT_FALSE(icv_name_is_valid(name)) << name;
        errno = 0;
        // Each bad name is tried as the target and then as the source, with errno cleared in
        // between so that the second EINVAL cannot be left over from the first.
        EXPECT_EQ(icv_open_attr(name, "TEST", 0, FIXTURES.c_str()), ICV_OPEN_FAILED) << name;
        EXPECT_EQ(errno, EINVAL) << name;
        EXPECT_NE(std::string(icv_open_error()).find("invalid encoding name"), std::string::npos)
            << icv_open_error();
        errno = 0;
        EXPECT_EQ(icv_open_attr("TEST", name, 0, FIXTURES.c_str()), ICV_OPEN_FAILED) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    EXPECT_FALSE(icv_name_is_valid(nullptr));
    EXPECT_EQ(icv_open(nullptr, "TEST"), ICV_OPEN_FAILED);
    const std::string longest(128, 'A');
    for (const char *name : {"UCS-2BE", "BIG5", "ISO_8859-1:1987", "x.y", longest.c_str()}) {
        EXPECT_TRUE(icv_name_is_valid(name)) << name;
    }
}

TEST(FrameworkOpen, AnUnknownPairIsEinval) {
    errno = 0;
    EXPECT_EQ(icv_open_attr("NOSUCH", "TEST", 0, FIXTURES.c_str()), ICV_OPEN_FAILED);
    EXPECT_EQ(errno, EINVAL);
    // The module's file name puts the source first, so target NOSUCH with source TEST is looked up
    // as TEST%NOSUCH.so. A directory that does not exist gives the same EINVAL as a missing
    // module.
    EXPECT_NE(std::string(icv_open_error()).find("TEST%NOSUCH.so"), std::string::npos)
        << icv_open_error();
    errno = 0;
    EXPECT_EQ(icv_open_attr("TEST", "TEST", 0, "/nonexistent-icv-dir"), ICV_OPEN_FAILED);
    EXPECT_EQ(errno, EINVAL);
}

// Names as iconv_open(3) takes them: any case, aliases, //TRANSLIT and
// //IGNORE setting the handle's flags.
TEST(FrameworkNames, AreTakenAsIconvOpenTakesThem) {
    const struct {
        const char *tocode;
        const char *fromcode;
        int flags; // given at open
        int expected_flags;
    } cases[] = {
        {"big5", "ucs-2be", 0, 0},
        {"BIG-5", "UnicodeBig", 0, 0},
        {"Big-Five", "UCS-2BE//IGNORE", 0, 0}, // a source's suffixes have no effect
        {"cn-big5", "UCS-2BE", CONV_ILLEGAL_SUBST, CONV_ILLEGAL_SUBST},
        {"BIG5//TRANSLIT", "UCS-2BE", 0, CONV_NON_ID_TRANSLIT},
        {"BIG5//IGNORE", "UCS-2BE", 0, CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD},
        {"bigfive//ignore//translit", "UCS-2BE", 0, CONV_ILLEGAL_DISCARD | CONV_NON_ID_TRANSLIT},
        {"BIG5//TRANSLIT,IGNORE", "UCS-2BE", 0, CONV_ILLEGAL_DISCARD | CONV_NON_ID_TRANSLIT},
        {"BIG5//", "UCS-2BE", 0, 0},
        // A suffix replaces the policy flags give for the same kind of character.
        {"BIG5//TRANSLIT", "UCS-2BE", CONV_NON_ID_REPLACE_HEX | CONV_ILLEGAL_SUBST,
         CONV_NON_ID_TRANSLIT | CONV_ILLEGAL_SUBST},
        {"BIG5//IGNORE", "UCS-2BE", CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_RESTORE_HEX,
         CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD | CONV_NON_ID_RESTORE_HEX},
        {"ucs-2be", "Big-5", 0, 0},
    };
    for (const auto &c : cases) {
        // A value that no step here is expected to set, so finding it again after the open shows
        // that errno was left alone.
        errno = ERANGE;
        icv_t cd = icv_open_attr(c.tocode, c.fromcode, c.flags, FW_MODULE_DIR);
        ASSERT_NE(cd, ICV_OPEN_FAILED) << c.tocode << " " << c.fromcode << ": " << icv_open_error();
        EXPECT_EQ(errno, ERANGE) << c.tocode;
        int flags = -1;
        ASSERT_EQ(icv_iconvctl(cd, REQ_GET_FLAGS, &flags), 0);
        EXPECT_EQ(flags, c.expected_flags) << c.tocode << " " << c.fromcode;
        icv_close(cd);
    }
    // The source's code unit is that of the encoding an alias names.
    icv_t cd = icv_open_attr("big5", "unicodebig", 0, FW_MODULE_DIR);
    ASSERT_NE(cd, ICV_OPEN_FAILED) << icv_open_error();
    // UCS-2BE has two-byte units, and the open was given only its alias "unicodebig", in lower
    // case.
    EXPECT_EQ(icv_input_unit(cd), 2u);
    // The length is passed because the text starts with a NUL byte, at which a plain C string
    // would end. The six bytes are three characters: U+0041 becomes "A", U+4E2D becomes A4 A4, and
    // U+00E9, which BIG5 lacks, becomes "?".
    EXPECT_EQ(convert(cd, std::string("\x00\x41\x4E\x2D\x00\xE9", 6)), "A\xA4\xA4?");
    icv_close(cd);

    char out[8];
    size_t in_len = 2;
    size_t out_len = sizeof out;
    // The one-shot call resolves aliases, case and suffixes as an open does: the names given here
    // lead to the UCS-2BE to BIG5 module.
    EXPECT_EQ(icv_iconvstr_dir("big-5//translit", "UnicodeBig", "\x4E\x2D", &in_len, out, &out_len,
                               0, FW_MODULE_DIR),
              0u)
        << icv_open_error();
    EXPECT_EQ(std::string(out, sizeof out - out_len), "\xA4\xA4");
}

TEST(FrameworkNames, ParsingGivesTheFiledNameAndTheSuffixFlags) {
    // The extra byte is for the terminating NUL; the 128-byte name parsed below needs it.
    char name[ICV_NAME_MAX + 1];
    int flags = -1;
    ASSERT_EQ(icv_parse_name("cn-Big5//Translit", name, &flags), 0);
    EXPECT_STREQ(name, "BIG5");
    EXPECT_EQ(flags, CONV_NON_ID_TRANSLIT);
    ASSERT_EQ(icv_parse_name("iso_8859-1:1987", name, &flags), 0);
    EXPECT_STREQ(name, "ISO_8859-1:1987");
    // The flags are written afresh by each parse: the value left by //TRANSLIT above is gone once
    // a name without a suffix is read.
    EXPECT_EQ(flags, 0);
    const std::string longest(128, 'a');
    // The length limit applies to the name without its suffix: 128 letters with //IGNORE pass,
    // while 129 are refused below.
    ASSERT_EQ(icv_parse_name((longest + "//IGNORE").c_str(), name, &flags), 0);
    EXPECT_EQ(name, std::string(128, 'A'));

    for (const char *bad : {"", "//TRANSLIT", "x/BIG5", "BIG5..", "BIG 5", "BIG5\n"}) {
        errno = 0;
        EXPECT_EQ(icv_parse_name(bad, name, &flags), -1) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
        EXPECT_NE(std::string(icv_open_error()).find("invalid encoding name"), std::string::npos);
    }
    errno = 0;
    EXPECT_EQ(icv_parse_name((longest + "A//IGNORE").c_str(), name, &flags), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(icv_parse_name("BIG5//TRANSLIT//FOO", name, &flags), -1);
    // An unknown suffix is told apart from a malformed name here, ENOTSUP against EINVAL. The
    // message quotes only the suffix that was not recognised, though a known one stands before it.
    EXPECT_EQ(errno, ENOTSUP);
    EXPECT_STREQ(icv_open_error(), "unknown suffix '//FOO' in encoding 'BIG5//TRANSLIT//FOO'; "
                                   "known: //TRANSLIT, //IGNORE");
    // Opening with an unknown suffix is EINVAL, as with any name refused.
    errno = 0;
    EXPECT_EQ(icv_open_attr("BIG5//FOO", "UCS-2BE", 0, FW_MODULE_DIR), ICV_OPEN_FAILED);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_NE(std::string(icv_open_error()).find("unknown suffix '//FOO'"), std::string::npos);

    const char *const *aliases = icv_aliases("BIG5");
    std::vector<std::string> listed;
    for (; *aliases != nullptr; ++aliases) {
        listed.emplace_back(*aliases);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5"}));
    EXPECT_STREQ(icv_aliases("UCS-2BE")[0], "UNICODEBIG");
    EXPECT_EQ(icv_aliases("UCS-2BE")[1], nullptr);
    // A name without aliases gives a list holding just the null terminator, not a null pointer, so
    // callers can loop over the result without checking it first.
    EXPECT_EQ(icv_aliases("TEST")[0], nullptr);
}

// The reason is one printable line whatever the caller's names hold.
TEST(FrameworkNames, TheOpenErrorEscapesNamesAndCutsLongOnes) {
    EXPECT_EQ(icv_open_attr("x\ny\x1B[2J\\", "TEST", 0, FIXTURES.c_str()), ICV_OPEN_FAILED);
    EXPECT_NE(std::string(icv_open_error()).find("invalid encoding name 'x\\ny\\x1B[2J\\\\'"),
              std::string::npos)
        << icv_open_error();
    const std::string huge(100000, 'x');
    EXPECT_EQ(icv_open(huge.c_str(), "TEST"), ICV_OPEN_FAILED);
    // Copied, because the next open replaces the message and both are examined at the end.
    const std::string cut = icv_open_error();
    EXPECT_LT(cut.size(), 1000u);
    EXPECT_NE(cut.find("xxx...(100000 bytes)"), std::string::npos) << cut;
    // A directory is a name too; UTF-8 stays readable.
    EXPECT_EQ(icv_open_attr("TEST", "TEST", 0, "/no\nsuch\t\xE4\xB8\xAD\xFF"), ICV_OPEN_FAILED);
    // The newline and the tab become \n and \t, the three bytes E4 B8 AD stay as they are valid
    // UTF-8, and the lone FF, which is not, is written as \xFF.
    EXPECT_NE(std::string(icv_open_error()).find("/no\\nsuch\\t\xE4\xB8\xAD\\xFF/TEST%TEST.so"),
              std::string::npos)
        << icv_open_error();
    for (const std::string &message : {cut, std::string(icv_open_error())}) {
        for (const char c : message) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and the
            // UTF-8 text kept in the message would fail the test.
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << message;
        }
    }
}

struct broken_module {
    const char *tocode;
    const char *reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// broken_module. Without it a failing case would show the struct's raw bytes.
void PrintTo(const broken_module &m, std::ostream *os) {
    *os << m.tocode;
}

class FrameworkBrokenModule : public ::testing::TestWithParam<broken_module> {};

// The parameter's tocode picks the fixture file, TEST%NOCTL.so for instance. Some variants can be
// refused only after they have been loaded, so the last check makes sure that the refusal also
// gave up the library's reference to the module.
TEST_P(FrameworkBrokenModule, IsRefusedWithItsReasonAndNotLeftLoaded) {
    errno = 0;
    EXPECT_EQ(icv_open_attr(GetParam().tocode, "TEST", 0, FIXTURES.c_str()), ICV_OPEN_FAILED);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_NE(std::string(icv_open_error()).find(GetParam().reason), std::string::npos)
        << icv_open_error();
    EXPECT_FALSE(module_is_loaded(std::string("TEST%") + GetParam().tocode + ".so"));
}

INSTANTIATE_TEST_SUITE_P(Variants, FrameworkBrokenModule,
                         ::testing::Values(broken_module{"NOCTL", "does not export _icv_iconvctl"},
                                           broken_module{"V2",
                                                         "has interface version 2, expected 1"},
                                           broken_module{"JUNK", "cannot load module"}),
                         [](const auto &info) { return std::string(info.param.tocode); });

TEST(FrameworkOpen, AFailingModuleOpenKeepsTheModulesErrno) {
    errno = 0;
    EXPECT_EQ(icv_open_attr("FAILOPEN", "TEST", 0, FIXTURES.c_str()), ICV_OPEN_FAILED);
    // The fixture sets ENOMEM in its own open. Getting it back, not EINVAL as for a refused
    // module, also shows that unloading the module afterwards did not overwrite errno.
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_FALSE(module_is_loaded("TEST%FAILOPEN.so"));
}

TEST(FrameworkOpen, ANullOrFailedHandleIsEbadf) {
    for (icv_t cd : {static_cast<icv_t>(nullptr), ICV_OPEN_FAILED}) {
        char *in = nullptr;
        size_t left = 0;
        int value = 0;
        errno = 0;
        EXPECT_EQ(icv_iconv(cd, &in, &left, nullptr, nullptr), static_cast<size_t>(-1));
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(icv_iconvctl(cd, REQ_GET_FLAGS, &value), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        icv_iconv_fn_t call = nullptr;
        void *handle = nullptr;
        EXPECT_EQ(icv_module_call(cd, &call, &handle), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(icv_close(cd), -1);
        EXPECT_EQ(errno, EBADF);
    }
}

TEST(FrameworkOpen, ASuccessfulOpenLeavesErrnoAsItFoundIt) {
    for (const char *dir : {FW_FIXTURE_DIR, FW_MODULE_DIR}) {
        // One side is made a std::string so that the contents are compared; two char pointers
        // would compare addresses, which need not match even for equal literals.
        const bool fixture = dir == std::string(FW_FIXTURE_DIR);
        errno = ERANGE;
        icv_t cd = icv_open_attr(fixture ? "TEST" : "BIG5", fixture ? "TEST" : "UCS-2BE", 0, dir);
        ASSERT_NE(cd, ICV_OPEN_FAILED) << icv_open_error();
        EXPECT_EQ(errno, ERANGE) << dir;
        icv_close(cd);
    }
}

TEST(FrameworkOpen, AnEmptyModuleDirectoryIsRefused) {
    errno = 0;
    EXPECT_EQ(icv_open_attr("TEST", "TEST", 0, ""), ICV_OPEN_FAILED);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_STREQ(icv_open_error(), "empty module directory name");
    char out[4];
    size_t in_len = 1;
    size_t out_len = sizeof out;
    errno = 0;
    EXPECT_EQ(icv_iconvstr_dir("TEST", "TEST", "a", &in_len, out, &out_len, 0, ""),
              static_cast<size_t>(-1));
    EXPECT_EQ(errno, EINVAL);
    // The refusal comes before any conversion, so the input count still says that nothing was
    // consumed.
    EXPECT_EQ(in_len, 1u);
}

// A null count (or a null output buffer to convert into) is refused before
// the module, which takes them as given, is called.
TEST(FrameworkConvert, NullCountsAreEinval) {
    icv_t cd = icv_open_attr("TEST", "TEST", 0, FIXTURES.c_str());
    ASSERT_NE(cd, ICV_OPEN_FAILED);
    char in_text[] = "ab";
    char out_area[8];
    char *in = in_text;
    char *out = out_area;
    size_t left = 2;
    size_t room = sizeof out_area;
    struct call {
        char **inbuf;
        size_t *inbytesleft;
        char **outbuf;
        size_t *outbytesleft;
    };
    // The first three cases lack the input count, the output count and the output buffer. The
    // fourth is a reset, since inbuf is null, but it has an output buffer without a count and is
    // refused too; the reset further down passes neither and succeeds.
    for (const call &c :
         {call{&in, nullptr, &out, &room}, call{&in, &left, &out, nullptr},
          call{&in, &left, nullptr, &room}, call{nullptr, nullptr, &out, nullptr}}) {
        errno = 0;
        EXPECT_EQ(icv_iconv(cd, c.inbuf, c.inbytesleft, c.outbuf, c.outbytesleft),
                  static_cast<size_t>(-1));
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(in, in_text);
    EXPECT_EQ(out, out_area);
    // A reset without an output buffer needs no count.
    EXPECT_EQ(icv_iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
    icv_close(cd);

    // Each round leaves out one count, the input's first and then the output's, and the count that
    // was passed must come back unchanged.
    for (int which = 0; which < 2; ++which) {
        size_t in_len = 2;
        size_t out_len = sizeof out_area;
        errno = 0;
        EXPECT_EQ(icv_iconvstr_dir("TEST", "TEST", in_text, which == 0 ? nullptr : &in_len,
                                   out_area, which == 1 ? nullptr : &out_len, 0, FIXTURES.c_str()),
                  static_cast<size_t>(-1));
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(in_len, 2u);
        EXPECT_EQ(out_len, sizeof out_area);
    }
}

TEST(FrameworkControl, FlagsGivenAtOpenReadBackAndRequestsReachTheModule) {
    icv_t cd = icv_open_attr("TEST", "TEST", CONV_ILLEGAL_SUBST, FIXTURES.c_str());
    ASSERT_NE(cd, ICV_OPEN_FAILED);
    int value = 0;
    ASSERT_EQ(icv_iconvctl(cd, REQ_GET_FLAGS, &value), 0);
    EXPECT_EQ(value, CONV_ILLEGAL_SUBST);
    EXPECT_EQ(convert(cd, "a\xFF"), "a?");
    value = CONV_ILLEGAL_DISCARD;
    ASSERT_EQ(icv_iconvctl(cd, REQ_SET_FLAGS, &value), 0);
    // The new flags hold for a handle already in use: the same two bytes that gave "a?" under
    // substitution now give "a", because the fixture reads its flags anew for each character.
    EXPECT_EQ(convert(cd, "a\xFF"), "a");
    value = 7;
    errno = 0;
    // The fixture has no request 99 and answers -1 with ENOTSUP. The 7 must survive, as a refused
    // request may not write to its argument.
    EXPECT_EQ(icv_iconvctl(cd, 99, &value), -1);
    EXPECT_EQ(errno, ENOTSUP);
    EXPECT_EQ(value, 7);
    icv_close(cd);
}

// A caller can tell whether //TRANSLIT will transliterate: the module loads
// the plug-in when transliteration is switched on, if its install has one.
TEST(FrameworkControl, TellsWhetherTheTransliterationPlugInWasLoaded) {
    // Each directory is tried twice, with transliteration switched on by the suffix at open and
    // then by a request on a handle opened without it. The answer is 1 or 0 in both, and 0 before
    // the request even where the plug-in exists.
    for (const auto &[dir, loaded] :
         {std::pair{FW_PLUGIN_MODULE_DIR, 1}, std::pair{FW_NO_PLUGIN_MODULE_DIR, 0}}) {
        icv_t cd = icv_open_attr("BIG5//TRANSLIT", "UCS-2BE", 0, dir);
        ASSERT_NE(cd, ICV_OPEN_FAILED) << dir;
        EXPECT_EQ(icv_translit_loaded(cd), loaded) << dir;
        icv_close(cd);
        cd = icv_open_attr("BIG5", "UCS-2BE", 0, dir);
        ASSERT_NE(cd, ICV_OPEN_FAILED) << dir;
        EXPECT_EQ(icv_translit_loaded(cd), 0) << "not switched on yet";
        int on = 1;
        ASSERT_EQ(icv_iconvctl(cd, REQ_SET_TRANSLIT, &on), 0);
        EXPECT_EQ(icv_translit_loaded(cd), loaded) << dir;
        icv_close(cd);
    }
    // A module whose handles are not the engine's states cannot say.
    icv_t cd = icv_open_attr("TEST//TRANSLIT", "TEST", 0, FIXTURES.c_str());
    ASSERT_NE(cd, ICV_OPEN_FAILED);
    errno = 0;
    EXPECT_EQ(icv_translit_loaded(cd), -1);
    EXPECT_EQ(errno, ENOTSUP);
    icv_close(cd);
    errno = 0;
    EXPECT_EQ(icv_translit_loaded(ICV_OPEN_FAILED), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(FrameworkOneShot, ConvertsThroughTheModuleAndReportsAMissingOne) {
    const std::string in = "ab\x80";
    char out[8];
    size_t in_len = in.size();
    size_t out_len = sizeof out;
    EXPECT_EQ(
        icv_iconvstr_dir("TEST", "TEST", in.data(), &in_len, out, &out_len, 0, FIXTURES.c_str()),
        1u);
    EXPECT_EQ(in_len, 0u);
    EXPECT_EQ(std::string(out, sizeof out - out_len), "ab?");
    // The one-shot call opens and closes within itself, so no reference to the module may remain
    // once it returns.
    EXPECT_FALSE(module_is_loaded("TEST%TEST.so"));
    errno = 0;
    // The first call has already taken in_len down to 0. The missing module is reported all the
    // same, so empty input does not hide a failed open.
    EXPECT_EQ(
        icv_iconvstr_dir("NOSUCH", "TEST", in.data(), &in_len, out, &out_len, 0, FIXTURES.c_str()),
        static_cast<size_t>(-1));
    EXPECT_EQ(errno, EINVAL);
}

TEST(FrameworkModules, AModuleStaysLoadedUntilItsLastConversionCloses) {
    // The test means something only if nothing else holds the module, so a handle that an earlier
    // test in the process left open would stop it here.
    ASSERT_FALSE(module_is_loaded("TEST%TEST.so"));
    icv_t first = icv_open_attr("TEST", "TEST", 0, FIXTURES.c_str());
    // Another spelling of the same directory finds the same module.
    icv_t second = icv_open_attr("TEST", "TEST", 0, (FIXTURES + "/./").c_str());
    ASSERT_NE(first, ICV_OPEN_FAILED);
    ASSERT_NE(second, ICV_OPEN_FAILED);
    EXPECT_TRUE(module_is_loaded("TEST%TEST.so"));
    icv_close(first);
    EXPECT_TRUE(module_is_loaded("TEST%TEST.so"));
    EXPECT_EQ(convert(second, "still here"), "still here");
    icv_close(second);
    EXPECT_FALSE(module_is_loaded("TEST%TEST.so"));
}

// Gives the canonical form of a path, or the path itself when it cannot be resolved, so that two
// spellings of one directory compare equal. realpath allocates its result when given no buffer,
// hence the free, which accepts null.
std::string resolved(const char *path) {
    char *real = realpath(path, nullptr);
    std::string result = real != nullptr ? real : path;
    free(real);
    return result;
}

// The library lies in the build tree's lib/ and finds the modules in lib/iconv
// beside it, as an installed tree that was moved would.
TEST(FrameworkModuleDir, CallerBeatsEnvironmentBeatsTheDirectoryBesideTheLibrary) {
    {
        // The inner block ends this override before the next one starts, so the first half sees no
        // variable at all, whatever the environment of the test run held.
        env_var unset(ICV_MODULE_DIR_ENV, nullptr);
        EXPECT_EQ(resolved(icv_default_module_dir()), resolved(FW_MODULE_DIR));
        icv_t cd = icv_open("BIG5", "UCS-2BE");
        ASSERT_NE(cd, ICV_OPEN_FAILED) << icv_open_error();
        icv_close(cd);
    }
    env_var env(ICV_MODULE_DIR_ENV, FIXTURES.c_str());
    EXPECT_EQ(icv_default_module_dir(), FIXTURES);
    icv_t cd = icv_open("TEST", "TEST");
    ASSERT_NE(cd, ICV_OPEN_FAILED) << icv_open_error();
    icv_close(cd);
    errno = 0;
    EXPECT_EQ(icv_open_attr("TEST", "TEST", 0, "/nonexistent-icv-dir"), ICV_OPEN_FAILED);
    EXPECT_EQ(errno, EINVAL) << "the caller's directory is used, not the environment's";
}

// A set-group-id copy of a helper runs in secure-execution mode (AT_SECURE):
// there the environment must not choose the directory modules are loaded from.
TEST(FrameworkModuleDir, SecureExecutionIgnoresTheEnvironment) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a set-group-id program";
    }
    fwtest::temp_dir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string helper = dir.file("secure_env_helper");
    fwtest::write_file(helper, fwtest::read_file(FW_SECURE_HELPER));
    // The owner is changed before the mode because chown may clear the set-group-id bit of an
    // executable. The group has to differ from the one the test runs under, since running with an
    // effective group unlike the real one is what brings on secure execution.
    ASSERT_EQ(chown(helper.c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod(helper.c_str(), 02755), 0);

    fwtest::run_options opts;
    opts.env = {std::string(ICV_MODULE_DIR_ENV) + "=/from-the-environment"};
    const auto secure = fwtest::run({helper}, opts);
    ASSERT_EQ(secure.exit_status, 0) << secure.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The helper itself reports whether the mode took effect; where it did not, the case is
    // skipped, as there is nothing to check.
    if (secure.out.rfind("secure=0", 0) == 0) {
        GTEST_SKIP() << "set-group-id has no effect here (nosuid mount?)";
    }
    EXPECT_EQ(secure.out, "secure=1 dir=" FW_DEFAULT_MODULE_DIR "\n");

    // The counterpart: the same helper without the bit, under the same environment, must follow
    // the variable. Otherwise the result above could come from a variable that never reached the
    // program.
    const auto plain = fwtest::run({FW_SECURE_HELPER}, opts);
    EXPECT_EQ(plain.out, "secure=0 dir=/from-the-environment\n");
}

} // namespace
