// Opening and closing handles and the engine's open and close.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using test::handle;

TEST(Lifecycle, OpenGivesAZeroFilledState) {
    void *cd = _icv_open();
    // A failed open is reported as the pointer value -1, as with iconv_open, so it has to be ruled
    // out before the state is read.
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    ASSERT_NE(cd, nullptr);
    // The handle is the address of the state itself, which is why a plain cast reaches its fields.
    const auto *st = static_cast<conv_state *>(cd);
    EXPECT_EQ(st->from_enc, &ucs2be_desc);
    EXPECT_EQ(st->to_enc, &big5_desc);
    EXPECT_EQ(st->flags, 0);
    EXPECT_EQ(st->trivial, 0);
    EXPECT_EQ(st->status, 0);
    EXPECT_NE(st->from_enc_udata, nullptr); // the byte-order word
    EXPECT_EQ(st->to_enc_udata, nullptr);   // BIG5 keeps none
    EXPECT_EQ(st->direct_conv, nullptr);
    EXPECT_EQ(st->compose_tab, nullptr);
    _icv_close(cd);
}

TEST(Lifecycle, OpenAttrStoresFlagsUnchecked) {
    for (int flags : {0x4000, 0x10, 0x4001, -1}) {
        void *a = _icv_open_attr(flags, nullptr);
        // This pointer refers to no object, so the open must not read through it. The flags must
        // come out the same as with a null pointer.
        void *b = _icv_open_attr(flags, reinterpret_cast<void *>(0x1234));
        ASSERT_NE(a, reinterpret_cast<void *>(-1));
        ASSERT_NE(b, reinterpret_cast<void *>(-1));
        EXPECT_EQ(static_cast<conv_state *>(a)->flags, flags);
        EXPECT_EQ(static_cast<conv_state *>(b)->flags, flags);
        _icv_close(a);
        _icv_close(b);
    }
}

TEST(Lifecycle, NullHandles) {
    // Clearing errno first ties the EBADF below to this call. It is cleared again before the
    // conversion, because the close has already left the same value there.
    errno = 0;
    _icv_close(nullptr);
    EXPECT_EQ(errno, EBADF);
    char in[2] = {0, 'A'};
    char *inp = in;
    size_t inleft = 2;
    char out[4];
    char *outp = out;
    size_t outleft = 4;
    errno = 0;
    EXPECT_EQ(_icv_iconv(nullptr, &inp, &inleft, &outp, &outleft), test::FAILED);
    EXPECT_EQ(errno, EBADF);
    // The null handle is rejected before any input is taken.
    EXPECT_EQ(inleft, 2u);
}

TEST(Lifecycle, ResetOnAFreshHandle) {
    handle h;
    char out[4];
    char *outp = out;
    size_t outleft = 4;
    errno = 0;
    // Both forms of reset are tried, without and with an output buffer. Nothing is pending on a
    // fresh handle, so the second leaves all four bytes of room unused.
    EXPECT_EQ(_icv_iconv(h.cd(), nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(_icv_iconv(h.cd(), nullptr, nullptr, &outp, &outleft), 0u);
    EXPECT_EQ(outleft, 4u);
    EXPECT_EQ(errno, 0);
}

TEST(Lifecycle, MissingPluginIsNoError) {
    // The static engine of the tests loads its plug-in from a path with no file.
    handle h(CONV_NON_ID_TRANSLIT);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h.st()->translit_lib, nullptr);
    EXPECT_EQ(h.st()->translit_fn, nullptr);
    // U+00E9 has no BIG5 code, and with no transliteration function loaded the flag alone leaves
    // the default "?".
    EXPECT_EQ(test::convert(test::ucs2({0xE9}), CONV_NON_ID_TRANSLIT), "?");
}

// Descriptors around the module's own, with hooks that record their calls.
int init_calls = 0;

int failing_init(void **) {
    ++init_calls;
    errno = ENOMEM;
    // Zero tells the engine that the hook failed. The slot is left untouched, so there is nothing
    // to release for it.
    return 0;
}

int counting_init(void **udata) {
    ++init_calls;
    // An existing block is kept, so a second call on the same slot would not leak the first.
    if (*udata == nullptr) {
        *udata = malloc(4);
    }
    return 1;
}

TEST(Lifecycle, EngineOpenStopsAtTheFirstFailingHook) {
    // Hooks are swapped on local copies, which keeps the module's shared descriptors intact for
    // other tests. The state stores pointers to the copies, so they must live until the close.
    encoding_desc from = ucs2be_desc;
    from.init_udata = failing_init;
    encoding_desc to = big5_desc;
    to.init_udata = counting_init;
    // Value initialization leaves both private data slots null, which the engine's open requires.
    conv_state st{};
    st.from_enc = &from;
    st.to_enc = &to;
    // The counter is shared by the tests in this file, so it has to be reset before it is checked.
    init_calls = 0;
    errno = 0;
    EXPECT_EQ(_generic_iconv_open(&st), 0);
    EXPECT_EQ(errno, ENOMEM); // not overwritten by the plug-in load
    EXPECT_EQ(init_calls, 1); // the target's hook is not called
    _generic_iconv_close(&st);
}

TEST(Lifecycle, TargetHookFailureKeepsTheSourceData) {
    encoding_desc to = big5_desc;
    to.init_udata = failing_init;
    conv_state st{};
    st.from_enc = &ucs2be_desc;
    st.to_enc = &to;
    // The source hook runs first and succeeds; only then does the target hook fail. The open does
    // not undo the first step, so the caller must close the state even after a failed open.
    EXPECT_EQ(_generic_iconv_open(&st), 0);
    EXPECT_NE(st.from_enc_udata, nullptr);
    _generic_iconv_close(&st); // releases it; the sanitizer build sees a leak otherwise
    EXPECT_EQ(st.from_enc_udata, nullptr);
}

TEST(Lifecycle, DescriptorsWithoutHooksKeepNoPrivateData) {
    conv_state st{};
    // BIG5 serves as both ends because it has no private data to set up. The open still reports
    // success.
    st.from_enc = &big5_desc;
    st.to_enc = &big5_desc;
    EXPECT_EQ(_generic_iconv_open(&st), 1);
    EXPECT_EQ(st.from_enc_udata, nullptr);
    EXPECT_EQ(st.to_enc_udata, nullptr);
    _generic_iconv_close(&st);
}

TEST(Lifecycle, CloseReleasesBothPrivateData) {
    encoding_desc to = big5_desc;
    // Only the init hook is replaced, yet the close must release the block it allocated and clear
    // the slot.
    to.init_udata = counting_init;
    conv_state st{};
    st.from_enc = &ucs2be_desc;
    st.to_enc = &to;
    ASSERT_EQ(_generic_iconv_open(&st), 1);
    EXPECT_NE(st.to_enc_udata, nullptr);
    _generic_iconv_close(&st);
    EXPECT_EQ(st.from_enc_udata, nullptr);
    EXPECT_EQ(st.to_enc_udata, nullptr);
}

} // namespace

namespace {

// The text an assertion reports, as a regular expression.
std::string literally(const std::string &text) {
    std::string re;
    for (char c : text) {
        // Characters with a meaning in regular expressions get a backslash, so "(NULL" becomes
        // "\(NULL". Otherwise the "||" in an assertion would be read as alternation instead of
        // text.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            re += '\\';
        }
        re += c;
    }
    return re;
}

TEST(LifecycleDeathTest, EngineOpenGuardsTheModulesOpen) {
    // In this style the child process runs the test binary anew, instead of going on from a fork
    // of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        int from_wchar;
        int to_wchar;
        bool udata_set;
        const char *text;
    } cases[] = {
        {0, 0, true, "st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL"},
        {1, 1, false, "!st->from_wchar || !st->to_wchar"},
        {1, 0, false, "st->from_wchar? (NULL != st->from_enc->read_wchar): 1"},
        {0, 1, false, "st->to_wchar? (NULL != st->to_enc->output_wchar): 1"},
    };
    for (const auto &c : cases) {
        conv_state st{};
        st.from_enc = &ucs2be_desc; // has neither wide-character operation
        st.to_enc = &ucs2be_desc;
        st.from_wchar = c.from_wchar;
        st.to_wchar = c.to_wchar;
        // Only the address is used: any non-null pointer in the slot is enough to trip the first
        // assertion.
        int dummy = 0;
        if (c.udata_set) {
            st.to_enc_udata = &dummy;
        }
        // The abort happens in a child process, so the loop goes on to the next case.
        EXPECT_DEATH(_generic_iconv_open(&st), literally(c.text)) << c.text;
    }
}

} // namespace
