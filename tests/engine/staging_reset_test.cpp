// Output staging (all or nothing) and the reset with and without flushing.
#include "UCS-2.h"
#include "engine_internal.h"
#include "icv/engine.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

using test::bytes;
using test::FAILED;
using test::handle;
using test::iconv_once;
using test::ucs2;

// These counters are file-wide because the descriptor hooks are plain function pointers that
// receive only the private data, so they have no test object to count in. The constructor of
// staging_state zeroes them, so the counts belong to the state built last.
int save_calls = 0;
int restore_calls = 0;
void count_save(void *) {
    ++save_calls;
}
void count_restore(void *) {
    ++restore_calls;
}

// The module's pair with a target that records its checkpoints.
struct staging_state {
    encoding_desc target = big5_desc;
    conv_state st{};
    // The hooks go on a copy of big5_desc, which leaves the shared descriptor as it is. st.to_enc
    // points at that copy inside this object, so the object has to stay in place while the state
    // is open.
    staging_state() {
        target.save_udata = count_save;
        target.restore_udata = count_restore;
        st.from_enc = &ucs2be_desc;
        st.to_enc = &target;
        EXPECT_EQ(_generic_iconv_open(&st), 1);
        // Zeroed only after the open, so that the tests count the checkpoints of their own writes
        // and nothing the open may have caused.
        save_calls = restore_calls = 0;
    }
    ~staging_state() { _generic_iconv_close(&st); }

    // Writes the run into `room` bytes; returns what was reported written.
    bytes write(std::vector<uint32_t> run, size_t room, uint32_t run_len = 0) {
        char buf[64] = {};
        char *out = buf;
        size_t left = room;
        // Cleared so that the status a test reads afterwards comes from this write and not from an
        // earlier one that failed.
        st.status = 0;
        // run_len is a length in bytes; 0 stands for the whole run at four bytes a value.
        generic_output_str(&st, run.data(), run_len ? run_len : run.size() * 4, &out, &left);
        // The output pointer and the room left must move by the same amount, also when nothing is
        // written.
        EXPECT_EQ(static_cast<size_t>(out - buf), room - left);
        return bytes(buf, out);
    }
};

TEST(Staging, AllOrNothing) {
    staging_state s;
    EXPECT_EQ(s.write({}, 8), "");
    EXPECT_EQ(save_calls, 1); // also for an empty run
    // The run needs 1 + 2 + 2 = 5 bytes. With room for 4 even the "A" that would fit is taken
    // back, and the target's private data is restored once; the same run goes through with room
    // for exactly 5.
    EXPECT_EQ(s.write({0x41, 0xA440, 0xA441}, 4), "");
    EXPECT_EQ(s.st.status, E2BIG);
    EXPECT_EQ(restore_calls, 1);
    EXPECT_EQ(s.write({0x41, 0xA440, 0xA441}, 5), "A\xA4\x40\xA4\x41");
    EXPECT_EQ(s.st.status, 0);
    // A length of 10 bytes covers two whole values (8 bytes) and half of the third, so "C" is not
    // written.
    EXPECT_EQ(s.write({0x41, 0x42, 0x43}, 8, 10), "AB"); // trailing bytes of the length ignored
    // Without a composition table a composed-range inc is written as it is.
    EXPECT_EQ(s.write({0xFFFF0001}, 8), bytes("\xFF\xFF\x00\x01", 4));
}

TEST(Staging, IncsToIncs) {
    handle h;
    uint32_t dst[8];
    // Starts at a value that is not 0, so the check below shows that an empty source sets the
    // length and does not just leave it alone.
    uint32_t len = 99;
    incs_to_incs(h.st(), dst, &len, nullptr, 0);
    EXPECT_EQ(len, 0u);
    const uint32_t pending[] = {'I', 'L', '-'};
    incs_to_incs(h.st(), dst, &len, pending, sizeof pending);
    EXPECT_EQ(len, 12u);
    EXPECT_EQ(std::vector<uint32_t>(dst, dst + 3), (std::vector<uint32_t>{'I', 'L', '-'}));
}

// With every pointer null the reset has nowhere to write, so the three characters held as a
// possible escape stay in the state. The next call's "-41" then completes "IL--41", which comes
// out as the single byte 0x41, "A".
TEST(Reset, WithoutOutputKeepsThePendingCandidate) {
    handle h(CONV_ILLEGAL_RESTORE_HEX);
    ASSERT_EQ(iconv_once(h.cd(), ucs2("IL-")).output, "");
    // A marker value for errno. The call after it goes straight to _icv_iconv because the
    // call_once helper would set errno to 0 first.
    errno = EDOM;
    EXPECT_EQ(_icv_iconv(h.cd(), nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(errno, EDOM); // unchanged on success
    EXPECT_EQ(h.st()->hex_len, 3);
    EXPECT_EQ(iconv_once(h.cd(), ucs2("-41")).output, "A");
}

TEST(Reset, FlushIsRepeatableAfterE2big) {
    handle h(CONV_ILLEGAL_RESTORE_HEX);
    ASSERT_EQ(iconv_once(h.cd(), ucs2("IL-")).output, "");
    // Unlike a staged run, pending text goes out one character at a time: two bytes of room take
    // "IL", and only "-" is left for the next flush.
    test::outcome f = test::flush(h.cd(), 2);
    EXPECT_EQ(f.result, FAILED);
    EXPECT_EQ(f.error, E2BIG);
    EXPECT_EQ(f.output, "IL"); // what fits, a character at a time
    EXPECT_EQ(h.st()->status, E2BIG);
    f = test::flush(h.cd(), 3);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(f.output, "-");
    EXPECT_EQ(test::flush(h.cd()).output, ""); // written once
}

// A BIG5 target whose writes fail with EILSEQ while `refuse` is set: "-" by
// output_char, and the shift sequence "~" by reset_shift.
bool refuse = false;
// Fails the way an output function reports an error: the cause goes in st->status and the return
// value is 0. Only "-" is refused, so text ahead of it can still be written; the rest is passed to
// the real BIG5 function.
int refusing_output(conv_state *st, uint32_t inc, unsigned char *out, size_t left) {
    if (refuse && inc == '-') {
        st->status = EILSEQ;
        return 0;
    }
    return big5_desc.output_char(st, inc, out, left);
}
size_t refusing_shift(conv_state *st, unsigned char *out, size_t left) {
    if (left == 0) {
        st->status = E2BIG;
        return 0;
    }
    out[0] = '~';
    // The byte is already stored and 1 is still returned, so the status alone signals the failure.
    // The test expects no output then, meaning the engine must check the status before it counts
    // the byte.
    if (refuse) {
        st->status = EILSEQ;
    }
    return 1;
}

struct refusing_state {
    encoding_desc target = big5_desc;
    conv_state st{};
    explicit refusing_state(bool with_shift) {
        target.output_char = refusing_output;
        target.reset_shift = with_shift ? refusing_shift : nullptr;
        st.from_enc = &ucs2be_desc;
        st.to_enc = &target;
        st.flags = CONV_ILLEGAL_RESTORE_HEX;
        EXPECT_EQ(_generic_iconv_open(&st), 1);
    }
    ~refusing_state() { _generic_iconv_close(&st); }
};

// A flush that cannot write reports why and keeps what it holds for the next one.
TEST(Reset, FlushReportsAFailedWriteAndLosesNothing) {
    // refused_output is what the first flush delivers while writes are refused, and output is what
    // the second one adds. A pending escape keeps its progress ("IL", then "-"), whereas a held
    // composition is written whole or not at all, so its "A" waits and "A-" comes out together.
    struct {
        const char *name;
        const char *pending_escape;
        bool held_composition;
        bool with_shift;
        bytes refused_output;
        bytes output;
    } cases[] = {
        {"pending escape", "IL-", false, false, "IL", "-"},
        {"held composition", "", true, false, "", "A-"},
        {"shift sequence", "", false, true, "", "~"},
        {"shift after a pending escape", "IL", false, true, "IL", "~"},
    };
    for (const auto &c : cases) {
        refusing_state s(c.with_shift);
        if (*c.pending_escape != '\0') {
            ASSERT_EQ(iconv_once(&s.st, ucs2(c.pending_escape)).output, "") << c.name;
        }
        // The held characters are put straight into the buffer, so the case needs no composition
        // table.
        if (c.held_composition) {
            s.st.compose_buf[0] = 'A';
            s.st.compose_buf[1] = '-';
            s.st.compose_len = 2;
        }
        // Switched on only around the first flush, so the conversion that builds the pending text
        // and the retry both run with a target that works.
        refuse = true;
        test::outcome f = test::flush(&s.st);
        EXPECT_EQ(f.result, FAILED) << c.name;
        EXPECT_EQ(f.error, EILSEQ) << c.name;
        EXPECT_EQ(f.output, c.refused_output) << c.name;
        refuse = false;
        f = test::flush(&s.st);
        EXPECT_EQ(f.result, 0u) << c.name;
        EXPECT_EQ(f.output, c.output) << c.name;
    }
}

TEST(Reset, AfterAFailedCall) {
    handle h;
    // One byte of room takes "A" and stops at "B", which leaves E2BIG in the state. The flush must
    // clear it and not report it again.
    ASSERT_EQ(iconv_once(h.cd(), ucs2("AB"), 1).error, E2BIG);
    const test::outcome f = test::flush(h.cd());
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(h.st()->status, 0);
}

TEST(Reset, ReinitialisesTheByteOrderWord) {
    handle h;
    ASSERT_EQ(iconv_once(h.cd(), ucs2("A")).output, "A");
    auto *word = static_cast<const byte_order_word *>(h.st()->from_enc_udata);
    EXPECT_EQ(word->endian_set, 1u); // settled by the first read
    EXPECT_EQ(word->bom_done, 1u);
    void *block = h.st()->from_enc_udata;
    EXPECT_EQ(_icv_iconv(h.cd(), nullptr, nullptr, nullptr, nullptr), 0u);
    // The word pointer taken before the reset is read again below, which relies on the block
    // staying the same.
    EXPECT_EQ(h.st()->from_enc_udata, block); // reused, not reallocated
    EXPECT_EQ(word->endian_set, 0u);
    EXPECT_EQ(word->bom_done, 0u);
    EXPECT_EQ(iconv_once(h.cd(), ucs2("B")).output, "B");
}

// A source that checkpoints its private data (the byte-order word, which
// its first read settles) in a copy of its own, and a target whose shift
// sequence is one SI byte: the hooks the module's own descriptors leave empty.
struct hooks {
    // A single slot shared by every state, so a restore is only meaningful for the state that
    // saved last.
    static inline byte_order_word saved{};
    static inline int saves = 0;
    static inline int restores = 0;
    static inline int shifts = 0;
    static inline void *seen = nullptr;

    static void save(void *udata) {
        ++saves;
        seen = udata;
        // Copies the contents, not the pointer, since the engine goes on changing the block after
        // the checkpoint.
        saved = *static_cast<byte_order_word *>(udata);
    }
    static void restore(void *udata) {
        ++restores;
        *static_cast<byte_order_word *>(udata) = saved;
    }
    static size_t shift(conv_state *st, unsigned char *out, size_t outbytesleft) {
        // Counted before the room is checked, so attempts that fail with E2BIG are included.
        ++shifts;
        if (outbytesleft < 1) {
            st->status = E2BIG;
            return 0;
        }
        out[0] = 0x0F;
        return 1;
    }
};

struct hooked_state {
    encoding_desc source = ucs2be_desc;
    encoding_desc target = big5_desc;
    conv_state st{};
    explicit hooked_state(int flags = 0) {
        source.save_udata = hooks::save;
        source.restore_udata = hooks::restore;
        target.reset_shift = hooks::shift;
        st.from_enc = &source;
        st.to_enc = &target;
        EXPECT_EQ(_generic_iconv_open(&st), 1);
        st.flags = flags;
        // Building another state wipes the counts, so checks on an earlier state's hooks must come
        // before the next one is constructed.
        hooks::saves = hooks::restores = hooks::shifts = 0;
        hooks::seen = nullptr;
    }
    ~hooked_state() { _generic_iconv_close(&st); }

    // A null input makes this a flush with the given room.
    test::outcome call(const bytes *in, size_t room) {
        return test::call_once(_generic_iconv, &st, in, room);
    }
    const byte_order_word &word() const {
        return *static_cast<const byte_order_word *>(st.from_enc_udata);
    }
};

TEST(DescriptorHooks, SourceIsCheckpointedPerCharacterAndRolledBackWhenACallFails) {
    hooked_state ok;
    const bytes text = ucs2("AB");
    EXPECT_EQ(ok.call(&text, 8).output, "AB");
    // One checkpoint for each of the two characters.
    EXPECT_EQ(hooks::saves, 2);
    EXPECT_EQ(hooks::restores, 0);
    EXPECT_EQ(hooks::seen, ok.st.from_enc_udata); // the pointer itself
    EXPECT_EQ(ok.word().endian_set, 1u);

    hooked_state failed;
    const bytes wide = ucs2({0x4E00}); // two bytes of BIG5, one of room
    const test::outcome o = failed.call(&wide, 1);
    EXPECT_EQ(o.error, E2BIG);
    EXPECT_EQ(hooks::restores, 1);
    // Reading U+4E00 settled the byte order before the write ran out of room. The failed call
    // consumed nothing, so the source must be as it was before the read, and the same input then
    // converts in full.
    EXPECT_EQ(failed.word().endian_set, 0u); // the first read's change taken back
    EXPECT_EQ(failed.call(&wide, 8).output, "\xA4\x40");
}

TEST(DescriptorHooks, SourceIsRolledBackWhenACandidateEscapeFails) {
    hooked_state h(CONV_ILLEGAL_RESTORE_HEX);
    // "x" cannot continue the escape begun by "IL-", so the candidate is dropped and its
    // characters come out as plain text. The check below sets only a lower bound on the number of
    // rollbacks.
    const bytes text = ucs2("IL-x");
    EXPECT_EQ(h.call(&text, 16).output, "IL-x");
    EXPECT_GE(hooks::restores, 1);
}

TEST(DescriptorHooks, FlushWritesThePendingTextThenTheShiftSequence) {
    hooked_state h(CONV_ILLEGAL_RESTORE_HEX);
    const bytes text = ucs2("IL-");
    ASSERT_EQ(h.call(&text, 16).output, "");
    EXPECT_EQ(_generic_iconv(&h.st, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(hooks::shifts, 0); // a reset without output writes nothing
    // Zeroed here so that the count below covers the flush alone, not the conversion or the reset
    // before it.
    hooks::restores = 0;
    const test::outcome f = h.call(nullptr, 8);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(f.output, "IL-\x0F");
    EXPECT_EQ(hooks::restores, 1); // at the start of the flush
    EXPECT_EQ(h.word().endian_set, 0u);
}

TEST(DescriptorHooks, ShiftSequenceWithoutRoomIsE2bigAndMovesNothing) {
    hooked_state h;
    // With no room the hook is still called and reports E2BIG itself; the sequence stays due, and
    // the next flush writes it. That makes the two calls counted at the end.
    const test::outcome none = h.call(nullptr, 0);
    EXPECT_EQ(none.result, FAILED);
    EXPECT_EQ(none.error, E2BIG);
    EXPECT_EQ(none.output, "");
    EXPECT_FALSE(none.wrote_past_output);
    const test::outcome f = h.call(nullptr, 1);
    EXPECT_EQ(f.result, 0u);
    EXPECT_EQ(f.output, "\x0F");
    EXPECT_EQ(hooks::shifts, 2);
}

} // namespace
