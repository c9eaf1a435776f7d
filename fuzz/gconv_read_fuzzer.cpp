// The gconv module's reading steps (BIG5-ICV names into glibc's internal
// form and into UCS-2BE) on any input, in pieces and with any output room:
// every call keeps its invariants. Into INTERNAL the output is whole values,
// each a Unicode scalar value; in pieces the text comes out as in one call
// wherever the pieces end outside escapes (a piece is cut after a newline).
//
// Input: configuration byte (name, target, //IGNORE), room byte, then BIG5 text.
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
    const step_call call{config, step_conv_flags(*config, gconv_flags), (c & 8) != 0};

    const outcome whole = convert(call, text, text.size() * 4 + 8);
    FUZZ_CHECK(whole.status != __GCONV_FULL_OUTPUT);
    if (internal) {
        check_internal(whole.out);
    }
    // Pieces ending after each newline, with `room` bytes of output a call.
    std::string joined;
    size_t pos = 0;
    for (int calls = 0; pos < text.size() && calls < 100000; ++calls) {
        const size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        const outcome part = convert(call, text.substr(pos, end - pos), room + 4);
        FUZZ_CHECK(part.out.size() <= room + 4);
        joined += part.out;
        pos += part.consumed;
        if (part.status == __GCONV_ILLEGAL_INPUT || part.status == __GCONV_INCOMPLETE_INPUT) {
            break;
        }
    }
    if (internal) {
        check_internal(joined);
    }
    if (pos == text.size() && whole.status == __GCONV_EMPTY_INPUT && !(c & 8)) {
        FUZZ_CHECK(joined == whole.out);
    }
    return 0;
}
