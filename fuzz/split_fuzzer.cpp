// Converts the same text in one call and in fuzz-chosen pieces with
// fuzz-chosen output room (down to none), each followed by flushing resets,
// and requires the same bytes, the same input consumed and the same error.
// Flag changes may come at chosen places of the text, in both runs alike,
// also while an escape candidate is held there. The one call (one per stretch
// between flag changes) is held against the reference model, and so is every
// call of the pieces, with the candidate it holds from call to call: each
// stop is one the loop rules allow. A call or a flush whose room holds the
// largest single character must make progress.
//
// Pieces may end inside a UCS-2 code unit only when no restore flag is ever
// set: an escape cut inside a code unit is not restored.
//
// Input: configuration byte (bit 0: BIG5 to UCS-2BE instead of UCS-2BE to
// BIG5; bit 1: through copies of the descriptors instead of the pair's
// compiled loop), flag word (4 bytes), piece count byte, then per piece a
// length byte and a room byte, flag change count byte, then per change a
// place byte (which character boundary) and a flag word, then the text.
#include "fuzz_support.h"

#include <vector>

namespace {

using fuzz::direction;
using fuzz::FAILED;

struct piece {
    size_t len;
    size_t room;
};

struct flag_change {
    size_t at; // byte position of the text, a character boundary
    int flags;
};

struct run {
    std::string output;
    size_t consumed = 0;
    int error = 0;
};

class handle {
  public:
    handle(direction dir, bool descriptors, int flags)
        : cd_(fuzz::open_pair(dir, descriptors, flags)) {
        model_.dir = dir;
        model_.flags = flags;
    }
    ~handle() { _icv_close(cd_); }
    handle(const handle &) = delete;
    handle &operator=(const handle &) = delete;

    void set_flags(int flags) {
        FUZZ_CHECK(_icv_iconvctl(cd_, REQ_SET_FLAGS, &flags) == 0);
        model_.flags = flags;
    }

    // One call on `window` with `room` bytes of output, as the model has it.
    fuzz::call_result call(const std::string &window, size_t room) {
        void *cd = cd_;
        const fuzz::call_result c = fuzz::checked_call(
            [cd](char **in, size_t *inleft, char **out, size_t *outleft) {
                return _icv_iconv(cd, in, inleft, out, outleft);
            },
            window, room);
        model_.translit = state()->translit_fn;
        const fuzz::model_result m = model_.convert(window, room);
        FUZZ_CHECK(c.written == m.out);
        FUZZ_CHECK(c.consumed == m.consumed);
        FUZZ_CHECK(c.error == m.error);
        FUZZ_CHECK(c.error != 0 || c.result == m.count);
        FUZZ_CHECK(static_cast<size_t>(state()->hex_len) == m.pending.size());
        return c;
    }

    // Flushing resets until one succeeds; a failed one writes what fits.
    std::string flush_all(const std::vector<size_t> &rooms) {
        std::string out;
        size_t largest = model_.held_unit();
        for (size_t i = 0;; ++i) {
            const size_t room = i < rooms.size() ? rooms[i] : largest;
            fuzz::exact_buffer buf(room);
            char *outp = buf.data();
            size_t outleft = room;
            const size_t result = _icv_iconv(cd_, nullptr, nullptr, &outp, &outleft);
            const std::string written(buf.data(), room - outleft);
            std::string expected;
            const bool flushed = model_.flush(room, &expected);
            FUZZ_CHECK(written == expected);
            FUZZ_CHECK((result != FAILED) == flushed);
            out += written;
            if (flushed) {
                return out;
            }
            FUZZ_CHECK(errno == E2BIG);
            // Room for one held character always makes progress.
            FUZZ_CHECK(!written.empty() || room < largest);
        }
    }

  private:
    conv_state *state() const { return static_cast<conv_state *>(cd_); }

    void *cd_;
    fuzz::model_handle model_;
};

// Where the characters of `text` end (true at each boundary).
std::vector<bool> char_ends(direction dir, const std::string &text) {
    std::vector<bool> ends(text.size() + 1, false);
    ends[0] = true;
    for (size_t i = 0; i < text.size();) {
        const fuzz::source_char c = fuzz::read_source(dir, text, i);
        i += c.len != 0 ? c.len : text.size() - i;
        ends[i] = true;
    }
    return ends;
}

struct config {
    direction dir;
    bool descriptors;
    int flags;
    std::vector<piece> pieces;
    std::vector<flag_change> changes; // by position
};

run in_one_call(const config &cfg, const std::string &text) {
    handle h(cfg.dir, cfg.descriptors, cfg.flags);
    run r;
    // One call for each stretch between flag changes.
    size_t begin = 0;
    for (size_t i = 0; i <= cfg.changes.size() && r.error == 0; ++i) {
        const size_t end = i < cfg.changes.size() ? cfg.changes[i].at : text.size();
        const std::string stretch = text.substr(begin, end - begin);
        const size_t room = stretch.size() * 24 + 64; // the escapes of every byte, in UCS-2
        const fuzz::call_result c = h.call(stretch, room);
        FUZZ_CHECK(c.error != E2BIG);
        r.output += c.written;
        r.consumed += c.consumed;
        r.error = c.error;
        if (i < cfg.changes.size() && r.error == 0) {
            h.set_flags(cfg.changes[i].flags);
        }
        begin = end;
    }
    r.output += h.flush_all({});
    return r;
}

run in_pieces(const config &cfg, const std::string &text, bool whole_units) {
    handle h(cfg.dir, cfg.descriptors, cfg.flags);
    run r;
    size_t next = 0;   // the piece that gives the next window end and room
    size_t end = 0;    // end of the input handed over so far
    size_t change = 0; // the next flag change
    int flags = cfg.flags;
    size_t retry_room = 0; // after a call that moved nothing
    std::vector<size_t> rooms;
    for (const piece &p : cfg.pieces) {
        rooms.push_back(p.room);
    }
    while (r.consumed < text.size()) {
        while (change < cfg.changes.size() && cfg.changes[change].at == r.consumed) {
            flags = cfg.changes[change++].flags;
            h.set_flags(flags);
        }
        const size_t limit = change < cfg.changes.size() ? cfg.changes[change].at : text.size();
        const piece p = next < cfg.pieces.size() ? cfg.pieces[next] : piece{text.size(), 4096};
        ++next;
        size_t len = p.len;
        if (whole_units) {
            len += len % 2;
        }
        end = std::min(limit, std::max(end, r.consumed) + len);
        const size_t room = std::max(p.room, retry_room);
        const fuzz::call_result c = h.call(text.substr(r.consumed, end - r.consumed), room);
        r.consumed += c.consumed;
        r.output += c.written;
        retry_room = 0;
        if (c.result != FAILED) {
            continue;
        }
        if (c.error == E2BIG) {
            const size_t largest = fuzz::largest_character(cfg.dir, flags);
            if (c.consumed == 0 && c.written.empty()) {
                // Room that holds the largest single character makes progress.
                FUZZ_CHECK(room < largest);
                retry_room = largest;
            }
            continue;
        }
        if (c.error == EINVAL && end < limit) {
            continue; // a character cut by the piece: the next window has the rest
        }
        r.error = c.error;
        break;
    }
    // Changes at the end of the text, or never reached, come before the flush.
    for (; change < cfg.changes.size() && r.error == 0; ++change) {
        h.set_flags(cfg.changes[change].flags);
    }
    r.output += h.flush_all(rooms);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::plugin_transliterate();
    return 0;
}

static int test_one_input(const uint8_t *data, size_t size) {
    fuzz::byte_reader r(data, size);
    config cfg;
    const uint8_t c = r.u8();
    cfg.dir = (c & 1) ? direction::reverse : direction::forward;
    cfg.descriptors = (c & 2) != 0;
    cfg.flags = static_cast<int>(r.u32());
    cfg.pieces.resize(r.u8() % 32);
    for (piece &p : cfg.pieces) {
        p.len = r.u8() % 64;
        p.room = r.u8() % 48;
    }
    std::vector<std::pair<uint8_t, int>> changes(r.u8() % 4);
    for (auto &[place, flags] : changes) {
        place = r.u8();
        flags = static_cast<int>(r.u32());
    }
    const std::string text = r.rest();

    // Flag changes at character boundaries, in order of place.
    const std::vector<bool> ends = char_ends(cfg.dir, text);
    std::vector<size_t> boundaries;
    for (size_t i = 0; i < ends.size(); ++i) {
        if (ends[i]) {
            boundaries.push_back(i);
        }
    }
    bool restoring = (cfg.flags & fuzz::RESTORE_FLAGS) != 0;
    for (const auto &[place, flags] : changes) {
        cfg.changes.push_back({boundaries[place % boundaries.size()], flags});
        restoring = restoring || (flags & fuzz::RESTORE_FLAGS) != 0;
    }
    std::stable_sort(cfg.changes.begin(), cfg.changes.end(),
                     [](const flag_change &a, const flag_change &b) { return a.at < b.at; });

    const run whole = in_one_call(cfg, text);
    const run split = in_pieces(cfg, text, restoring && cfg.dir == direction::forward);
    FUZZ_CHECK(split.output == whole.output);
    FUZZ_CHECK(split.consumed == whole.consumed);
    FUZZ_CHECK(split.error == whole.error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz::with_each_kernel([&] { test_one_input(data, size); });
}
