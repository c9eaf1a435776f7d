// Drives one handle through a sequence of calls an application could make:
// conversion calls on input pieces with chosen output room, resets with and
// without output, control requests, abandoned input. Every call must keep the
// invariants of check_call; a successful call's result must be the number of
// non-identical characters it consumed; the flags read back must be those set.
//
// Input: flag word (4 bytes), then operations, each an opcode byte and its
// arguments:
//   0-3  convert:  piece length, room byte, piece bytes (added to the input
//        still unconsumed)
//   4    reset without output (null inbuf, or null *inbuf when bit 3 is set)
//   5    flushing reset: room byte
//   6    control request: request byte (signed), 4-byte value; bit 3 set
//        passes a null argument
//   7    drop the unconsumed input
#include "fuzz_support.h"

namespace {

using fuzz::FAILED;

// Output room from a fuzz byte: mostly small, sometimes plenty.
size_t room_from(uint8_t b) {
    return b >= 0xF0 ? size_t{4096} : b % 40;
}

class stream {
  public:
    explicit stream(int flags) : flags_(flags), cd_(_icv_open_attr(flags, nullptr)) {
        FUZZ_CHECK(cd_ != reinterpret_cast<void *>(-1));
    }
    ~stream() { _icv_close(cd_); }
    stream(const stream &) = delete;
    stream &operator=(const stream &) = delete;

    void convert(const std::string &piece, size_t room) {
        input_ += piece;
        fuzz::exact_buffer in(input_);
        fuzz::exact_buffer out(room);
        char *inp = in.data();
        size_t inleft = in.size();
        char *outp = out.data();
        size_t outleft = room;
        const fuzz::call_frame before{inp, inleft, outp, outleft};
        errno = -1;
        const size_t result = _icv_iconv(cd_, &inp, &inleft, &outp, &outleft);
        const int err = errno;
        fuzz::check_call(before, inp, inleft, outp, outleft, result, err, false);

        const auto consumed = static_cast<size_t>(inp - in.data());
        const std::string used = input_.substr(0, consumed);
        FUZZ_CHECK(consumed % 2 == 0); // whole code units only
        if (result != FAILED) {
            FUZZ_CHECK(result == fuzz::count_non_identical(used));
            FUZZ_CHECK(state()->status == 0);
        } else {
            FUZZ_CHECK(state()->status == err);
        }
        check_output(std::string(out.data(), room - outleft));
        input_.erase(0, consumed);
        FUZZ_CHECK(state()->hex_len >= 0 && state()->hex_len < 6);
    }

    void reset(bool null_pointer_only) {
        char *none = nullptr;
        errno = -1;
        const size_t result = null_pointer_only
                                  ? _icv_iconv(cd_, &none, nullptr, nullptr, nullptr)
                                  : _icv_iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(errno == -1);
        FUZZ_CHECK(state()->status == 0);
    }

    void flush(size_t room) {
        fuzz::exact_buffer out(room);
        char *outp = out.data();
        size_t outleft = room;
        const int32_t held = state()->hex_len;
        const fuzz::call_frame before{nullptr, 0, outp, outleft};
        errno = -1;
        const size_t result = _icv_iconv(cd_, nullptr, nullptr, &outp, &outleft);
        const int err = errno;
        fuzz::check_call(before, nullptr, 0, outp, outleft, result, err, true);
        const std::string written(out.data(), room - outleft);
        if (result == FAILED) {
            // Nothing is written and the candidate stays for a retry.
            FUZZ_CHECK(written.empty());
            FUZZ_CHECK(state()->hex_len == held);
        } else {
            FUZZ_CHECK(err == -1);
            FUZZ_CHECK(written.size() == static_cast<size_t>(held));
            FUZZ_CHECK(state()->hex_len == 0);
        }
        check_output(written);
    }

    void control(int request, int value, bool null_arg) {
        int arg = value;
        errno = 0;
        const int ret = _icv_iconvctl(cd_, request, null_arg ? nullptr : &arg);
        if (null_arg) {
            FUZZ_CHECK(ret == -1 && errno == EINVAL);
            return;
        }
        if (request < REQ_GET_FLAGS || request > REQ_GET_TRIVIAL) {
            FUZZ_CHECK(ret == -1 && errno == ENOTSUP);
            FUZZ_CHECK(arg == value);
            return;
        }
        FUZZ_CHECK(ret == 0);
        constexpr int discard = CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD;
        switch (request) {
        case REQ_GET_FLAGS:
            FUZZ_CHECK(arg == flags_);
            break;
        case REQ_GET_DISCARD:
            FUZZ_CHECK(arg == ((flags_ & discard) ? 1 : 0));
            break;
        case REQ_GET_TRANSLIT:
            FUZZ_CHECK(arg == ((flags_ & CONV_NON_ID_TRANSLIT) ? 1 : 0));
            break;
        case REQ_SET_FLAGS:
            flags_ = value;
            break;
        case REQ_SET_DISCARD:
            flags_ = value ? (flags_ | discard) : (flags_ & ~discard);
            break;
        case REQ_SET_TRANSLIT:
            flags_ = value ? (flags_ | CONV_NON_ID_TRANSLIT) : (flags_ & ~CONV_NON_ID_TRANSLIT);
            break;
        default:
            FUZZ_CHECK(arg == 0); // never trivial
            break;
        }
        FUZZ_CHECK(state()->flags == flags_);
    }

    void drop_input() { input_.clear(); }

  private:
    conv_state *state() const { return static_cast<conv_state *>(cd_); }

    // Without escape restoring every byte written belongs to a whole BIG5
    // character (a restored escape may write any byte).
    void check_output(const std::string &written) const {
        if (!(flags_ & fuzz::RESTORE_FLAGS)) {
            FUZZ_CHECK(fuzz::is_whole_big5(written));
        }
    }

    int flags_;
    void *cd_;
    std::string input_; // given and not yet consumed
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::plugin_transliterate();
    return 0;
}

static int test_one_input(const uint8_t *data, size_t size) {
    fuzz::byte_reader r(data, size);
    stream s(static_cast<int>(r.u32()));
    for (int ops = 0; !r.empty() && ops < 256; ++ops) {
        const uint8_t op = r.u8();
        switch (op % 8) {
        case 4:
            s.reset((op & 8) != 0);
            break;
        case 5:
            s.flush(room_from(r.u8()));
            break;
        case 6: {
            const auto request = static_cast<int8_t>(r.u8());
            const auto value = static_cast<int>(r.u32());
            s.control(request, value, (op & 8) != 0);
            break;
        }
        case 7:
            s.drop_input();
            break;
        default: {
            const size_t len = r.u8();
            const size_t room = room_from(r.u8());
            s.convert(r.bytes(len), room);
            break;
        }
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz::with_each_kernel([&] { test_one_input(data, size); });
}
