// Converts the same UCS-2BE text in one call and in fuzz-chosen pieces with
// fuzz-chosen output room, each followed by flushing resets, and requires the
// same bytes, the same input consumed and the same error. The one call is
// also held against the reference model, and every successful call's result
// against the non-identical characters it consumed.
//
// Pieces may end inside a code unit only when no restore flag is set: an
// escape cut inside a code unit is not restored.
//
// Input: flag word (4 bytes), piece count byte, then per piece a length byte
// and a room byte, then the text.
#include "fuzz_support.h"

#include <vector>

namespace {

using fuzz::FAILED;

struct piece {
    size_t len;
    size_t room;
};

struct run {
    std::string output;
    size_t consumed = 0;
    int error = 0;
};

// One call on the window [consumed, end) with `room` bytes of output.
using fuzz::call_result;

call_result call(void *cd, const std::string &window, size_t room) {
    const call_result c = fuzz::checked_call(
        [cd](char **in, size_t *inleft, char **out, size_t *outleft) {
            return _icv_iconv(cd, in, inleft, out, outleft);
        },
        window, room);
    const size_t consumed = c.consumed;
    const size_t result = c.result;
    FUZZ_CHECK(consumed % 2 == 0); // windows start on a code unit
    if (result != FAILED) {
        FUZZ_CHECK(result == fuzz::count_non_identical(window.substr(0, consumed)));
    }
    return c;
}

// Flushing resets until one succeeds; a failed one writes nothing.
std::string flush_all(void *cd, std::vector<size_t> rooms) {
    std::string out;
    for (size_t i = 0;; ++i) {
        const size_t room = i < rooms.size() ? rooms[i] : size_t{64};
        fuzz::exact_buffer buf(room);
        char *outp = buf.data();
        size_t outleft = room;
        const size_t result = _icv_iconv(cd, nullptr, nullptr, &outp, &outleft);
        if (result == FAILED) {
            FUZZ_CHECK(errno == E2BIG && outleft == room);
            continue;
        }
        return out + std::string(buf.data(), room - outleft);
    }
}

class handle {
  public:
    explicit handle(int flags) : cd_(_icv_open_attr(flags, nullptr)) {
        FUZZ_CHECK(cd_ != reinterpret_cast<void *>(-1));
    }
    ~handle() { _icv_close(cd_); }
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;
    void *cd() const { return cd_; }

  private:
    void *cd_;
};

run in_one_call(int flags, const std::string &text) {
    handle h(flags);
    const size_t room = text.size() * 8 + 64; // a transliteration writes 8 values at most
    const call_result c = call(h.cd(), text, room);
    const fuzz::model_result m =
        fuzz::model_convert(text, flags, false, room, fuzz::plugin_transliterate());
    FUZZ_CHECK(c.written == m.out);
    FUZZ_CHECK(c.consumed == m.consumed);
    FUZZ_CHECK(c.error == m.error);
    FUZZ_CHECK(c.error != 0 || c.result == m.count);
    const std::string flushed = flush_all(h.cd(), {});
    FUZZ_CHECK(flushed == m.pending);
    return {c.written + flushed, c.consumed, c.error};
}

run in_pieces(int flags, const std::string &text, const std::vector<piece> &pieces) {
    handle h(flags);
    const bool whole_units = (flags & fuzz::RESTORE_FLAGS) != 0;
    run r;
    size_t next = 0;    // the piece that gives the next window end and room
    size_t end = 0;     // end of the input handed over so far
    size_t stalled = 0; // calls in a row that moved nothing
    std::vector<size_t> rooms;
    for (const piece &p : pieces) {
        rooms.push_back(p.room);
    }
    while (r.consumed < text.size()) {
        const piece p = next < pieces.size() ? pieces[next] : piece{text.size(), 4096};
        ++next;
        size_t len = p.len;
        if (whole_units) {
            len += len % 2;
        }
        end = std::min(text.size(), std::max(end, r.consumed) + len);
        // Room grows after calls that moved nothing, so the stream ends.
        const size_t room = p.room + stalled * 16;
        const call_result c = call(h.cd(), text.substr(r.consumed, end - r.consumed), room);
        r.consumed += c.consumed;
        r.output += c.written;
        stalled = (c.consumed == 0 && c.written.empty()) ? stalled + 1 : 0;
        if (c.result != FAILED || c.error == E2BIG) {
            continue;
        }
        if (c.error == EINVAL && end < text.size()) {
            continue; // a code unit cut by the piece: the next window has the rest
        }
        r.error = c.error;
        break;
    }
    r.output += flush_all(h.cd(), rooms);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::plugin_transliterate();
    return 0;
}

static int test_one_input(const uint8_t *data, size_t size) {
    fuzz::byte_reader r(data, size);
    const auto flags = static_cast<int>(r.u32());
    std::vector<piece> pieces(r.u8() % 32);
    for (piece &p : pieces) {
        p.len = r.u8() % 64;
        p.room = r.u8() % 48;
    }
    const std::string text = r.rest();

    const run whole = in_one_call(flags, text);
    const run split = in_pieces(flags, text, pieces);
    FUZZ_CHECK(split.output == whole.output);
    FUZZ_CHECK(split.consumed == whole.consumed);
    FUZZ_CHECK(split.error == whole.error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz::with_each_kernel([&] { test_one_input(data, size); });
}
