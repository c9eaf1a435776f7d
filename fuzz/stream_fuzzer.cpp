// Drives one handle through a sequence of calls an application could make:
// conversion calls on input pieces with chosen output room (down to none),
// resets with and without output, control requests (flag changes while an
// escape candidate is held among them), abandoned input. Every call must keep
// the invariants of check_call and stop where the loop rules say: its output,
// the input it consumed, its error and its result are those of the reference
// model, which carries the held candidate from call to call; the flags read
// back must be those set.
//
// Input: configuration byte (bit 0: BIG5 to UCS-2BE instead of UCS-2BE to
// BIG5; bit 1: through copies of the descriptors instead of the pair's
// compiled loop), flag word (4 bytes), then operations, each an opcode byte
// and its arguments:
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
    stream(fuzz::direction dir, bool descriptors, int flags)
        : cd_(fuzz::open_pair(dir, descriptors, flags)) {
        model_.dir = dir;
        model_.flags = flags;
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
        const std::string written(out.data(), room - outleft);
        model_.translit = state()->translit_fn;
        const fuzz::model_result m = model_.convert(input_, room);
        FUZZ_CHECK(written == m.out);
        FUZZ_CHECK(consumed == m.consumed);
        FUZZ_CHECK((result == FAILED ? err : 0) == m.error);
        if (result != FAILED) {
            FUZZ_CHECK(result == m.count);
            FUZZ_CHECK(state()->status == 0);
        } else {
            FUZZ_CHECK(state()->status == err);
        }
        check_held();
        check_output(written);
        input_.erase(0, consumed);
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
        check_held(); // kept for the next call
    }

    // What fits of the held candidate is written, a whole character at a
    // time; a flush that cannot write all of it fails and keeps the rest.
    void flush(size_t room) {
        fuzz::exact_buffer out(room);
        char *outp = out.data();
        size_t outleft = room;
        const fuzz::call_frame before{nullptr, 0, outp, outleft};
        errno = -1;
        const size_t result = _icv_iconv(cd_, nullptr, nullptr, &outp, &outleft);
        const int err = errno;
        fuzz::check_call(before, nullptr, 0, outp, outleft, result, err, true);
        const std::string written(out.data(), room - outleft);
        std::string expected;
        const bool flushed = model_.flush(room, &expected);
        FUZZ_CHECK(written == expected);
        FUZZ_CHECK((result != FAILED) == flushed);
        FUZZ_CHECK(flushed ? err == -1 : state()->status == E2BIG);
        check_held();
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
        int &flags = model_.flags;
        switch (request) {
        case REQ_GET_FLAGS:
            FUZZ_CHECK(arg == model_.flags);
            break;
        case REQ_GET_DISCARD:
            FUZZ_CHECK(arg == ((model_.flags & discard) ? 1 : 0));
            break;
        case REQ_GET_TRANSLIT:
            FUZZ_CHECK(arg == ((model_.flags & CONV_NON_ID_TRANSLIT) ? 1 : 0));
            break;
        case REQ_SET_FLAGS:
            flags = value;
            break;
        case REQ_SET_DISCARD:
            flags = value ? (flags | discard) : (flags & ~discard);
            break;
        case REQ_SET_TRANSLIT:
            flags = value ? (flags | CONV_NON_ID_TRANSLIT) : (flags & ~CONV_NON_ID_TRANSLIT);
            break;
        default:
            FUZZ_CHECK(arg == 0); // never trivial
            break;
        }
        FUZZ_CHECK(state()->flags == flags);
    }

    void drop_input() { input_.clear(); }

  private:
    conv_state *state() const { return static_cast<conv_state *>(cd_); }

    void check_held() const {
        FUZZ_CHECK(state()->hex_len >= 0 && state()->hex_len < 6);
        FUZZ_CHECK(static_cast<size_t>(state()->hex_len) == model_.held.size());
    }

    // Without escape restoring every byte written belongs to a whole BIG5
    // character (a restored escape may write any byte).
    void check_output(const std::string &written) const {
        if (model_.dir == fuzz::direction::forward && !(model_.flags & fuzz::RESTORE_FLAGS)) {
            FUZZ_CHECK(fuzz::is_whole_big5(written));
        }
    }

    void *cd_;
    fuzz::model_handle model_;
    std::string input_; // given and not yet consumed
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::plugin_transliterate();
    return 0;
}

static int test_one_input(const uint8_t *data, size_t size) {
    fuzz::byte_reader r(data, size);
    const uint8_t config = r.u8();
    const auto dir = (config & 1) ? fuzz::direction::reverse : fuzz::direction::forward;
    stream s(dir, (config & 2) != 0, static_cast<int>(r.u32()));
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
