// One-shot string conversion: any text, any str_flags word, any output room.
// The counts must agree with what was written and consumed, nothing may be
// written past the room, and the outcome must be the reference model's.
//
// Input: str_flags (4 bytes), room (2 bytes), then the text.
#include "fuzz_support.h"

namespace {

using fuzz::FAILED;

// What the one-shot conversion must do: convert on a one-shot handle, then
// flush, which has nothing to write with the flags it can select.
fuzz::model_result expected(const std::string &text, int str_flags, size_t room) {
    int flags = 0;
    if (str_flags & ICONVSTR_SKIP_NUL) {
        flags |= CONV_SKIP_NUL;
    }
    if (str_flags & ICONVSTR_ILLEGAL_SUBST) {
        flags |= CONV_ILLEGAL_SUBST;
    }
    return fuzz::model_convert(text, flags, true, room, fuzz::plugin_transliterate());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::plugin_transliterate();
    return 0;
}

static int test_one_input(const uint8_t *data, size_t size) {
    fuzz::byte_reader r(data, size);
    const auto str_flags = static_cast<int>(r.u32());
    size_t room = r.u8();
    room |= static_cast<size_t>(r.u8()) << 8;
    room %= 1024;
    const std::string text = r.rest();

    fuzz::exact_buffer in(text);
    fuzz::exact_buffer out(room);
    size_t in_len = in.size();
    size_t out_len = room;
    errno = 0;
    const size_t result = _icv_iconvstr(in.data(), &in_len, out.data(), &out_len, str_flags);
    const int err = result == FAILED ? errno : 0;

    FUZZ_CHECK(in_len <= text.size());
    FUZZ_CHECK(out_len <= room);
    FUZZ_CHECK(memcmp(in.data(), text.data(), text.size()) == 0); // the input is only read
    const size_t consumed = text.size() - in_len;
    const std::string written(out.data(), room - out_len);
    FUZZ_CHECK(result != FAILED || err == E2BIG || err == EINVAL || err == EILSEQ);
    FUZZ_CHECK(fuzz::is_whole_big5(written));
    FUZZ_CHECK(written.find('\0') == std::string::npos); // a NUL ends the string or is skipped

    const fuzz::model_result m = expected(text, str_flags, room);
    FUZZ_CHECK(written == m.out);
    FUZZ_CHECK(consumed == m.consumed);
    FUZZ_CHECK(err == m.error);
    FUZZ_CHECK(err != 0 || result == m.count);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz::with_each_kernel([&] { test_one_input(data, size); });
}
