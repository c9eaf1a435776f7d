// The gconv module's reading steps (BIG5-ICV names into glibc's internal
// form and into UCS-2BE) on any input, in pieces and with any output room:
// every call keeps its invariants. Into INTERNAL the output is whole values,
// each a Unicode scalar value; in pieces of any size, escapes cut between
// them held in the step's state, then the flushing call, the text comes out
// as in one call and its flush.
//
// Input: configuration byte (name, target, //IGNORE, piece size), room byte,
// then BIG5 text.
#include "fuzz_support.h"
#include "step_config.h"
#include "step_convert.h"

#include <gconv.h>

namespace {

const char *const NAMES[] = {"BIG5-ICV//", "BIG5-ICV-NIHEX//", "BIG5-ICV-ILHEX//",
                             "BIG5-ICV-HEX//"};

struct outcome {
    int status;
    size_t consumed;
    std::string out;
};

// The flushing call with `room` bytes at a time; the held text is ASCII,
// so any room for one character makes progress.
std::string flush(const step_call &call, size_t room) {
    std::string out;
    for (;;) {
        fuzz::exact_buffer dst(room);
        auto *start = reinterpret_cast<unsigned char *>(dst.data());
        unsigned char *end = start;
        const int status = step_write_held(call, &end, start + room);
        FUZZ_CHECK(status == __GCONV_EMPTY_INPUT ||
                   (status == __GCONV_FULL_OUTPUT && end != start));
        out.append(dst.data(), reinterpret_cast<char *>(end));
        if (status == __GCONV_EMPTY_INPUT) {
            FUZZ_CHECK(!step_holds(call));
            return out;
        }
    }
}

outcome convert(const step_call &call, const std::string &in, size_t room) {
    fuzz::exact_buffer src(in);
    fuzz::exact_buffer dst(room);
    const auto *inp = reinterpret_cast<const unsigned char *>(src.data());
    auto *out = reinterpret_cast<unsigned char *>(dst.data());
    size_t irreversible = 0;
    bool dropped = false;
    const int status =
        step_convert(call, &inp, inp + in.size(), &out,
                     reinterpret_cast<unsigned char *>(dst.data()) + room, &irreversible, &dropped);
    FUZZ_CHECK(status == __GCONV_EMPTY_INPUT || status == __GCONV_FULL_OUTPUT ||
               status == __GCONV_ILLEGAL_INPUT || status == __GCONV_INCOMPLETE_INPUT);
    const auto consumed =
        static_cast<size_t>(inp - reinterpret_cast<const unsigned char *>(src.data()));
    FUZZ_CHECK(consumed <= in.size());
    FUZZ_CHECK(status != __GCONV_EMPTY_INPUT || consumed == in.size());
    return {status, consumed, std::string(dst.data(), reinterpret_cast<char *>(out))};
}

void check_internal(const std::string &out) {
    FUZZ_CHECK(out.size() % 4 == 0);
    for (size_t i = 0; i < out.size(); i += 4) {
        uint32_t v;
        memcpy(&v, out.data() + i, 4);
        FUZZ_CHECK(v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::byte_reader r(data, size);
    const uint8_t c = r.u8();
    const size_t room = r.u8();
    const std::string text = r.rest();
    const bool internal = (c & 4) == 0;
    static step_config *configs[2][4];
    step_config *&config = configs[internal][c & 3];
    if (config == nullptr) {
        config = step_config_open(NAMES[c & 3], internal ? "INTERNAL" : "UNICODEBIG//");
        FUZZ_CHECK(config != nullptr);
    }
    const int gconv_flags = (c & 8) ? __GCONV_IGNORE_ERRORS : 0;
    const int32_t flags = step_conv_flags(*config, gconv_flags);
    const size_t unit = internal ? 4 : 2;

    mbstate_t whole_state{};
    const step_call whole_call{config, flags, (c & 8) != 0, &whole_state};
    outcome whole = convert(whole_call, text, text.size() * 4 + 8);
    FUZZ_CHECK(whole.status != __GCONV_FULL_OUTPUT);
    whole.out += flush(whole_call, unit);
    if (internal) {
        check_internal(whole.out);
    }
    // Pieces of 1 to 16 bytes, with `room` bytes of output a call (one more
    // after a call that wrote nothing). What a call leaves goes on before the next piece.
    mbstate_t state{};
    const step_call call{config, flags, (c & 8) != 0, &state};
    const size_t piece = 1 + (c >> 4);
    std::string joined;
    std::string chunk;
    size_t pos = 0;
    size_t call_room = room + unit;
    bool stopped = false;
    for (int calls = 0; calls < 100000; ++calls) {
        const size_t take = std::min(piece, text.size() - pos);
        chunk += text.substr(pos, take);
        pos += take;
        if (chunk.empty()) {
            break;
        }
        const outcome part = convert(call, chunk, call_room);
        FUZZ_CHECK(part.out.size() <= call_room);
        joined += part.out;
        chunk.erase(0, part.consumed);
        call_room =
            part.out.empty() && part.status == __GCONV_FULL_OUTPUT ? call_room + 1 : room + unit;
        if (part.status == __GCONV_ILLEGAL_INPUT ||
            (part.status == __GCONV_INCOMPLETE_INPUT && pos == text.size())) {
            stopped = true;
            break;
        }
    }
    joined += flush(call, unit);
    if (internal) {
        check_internal(joined);
    }
    if (!stopped && chunk.empty() && whole.status == __GCONV_EMPTY_INPUT && !(c & 8)) {
        FUZZ_CHECK(joined == whole.out);
    }
    return 0;
}
