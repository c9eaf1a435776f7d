// UCS-2BE -> BIG5 -> UCS-2BE through the two modules, loaded with dlopen as a
// framework loads them: written with both hex replacements, read back with
// both restore flags, any UCS-2BE text without U+FEFF or text that looks like
// an escape comes back byte for byte, in one call and in random pieces with
// random output room, E2BIG retried and cut characters carried over.
#include "engine/support.h"
#include "reliability/module_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

using test::FAILED;
using test::module_api;

constexpr int WRITE_FLAGS = CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX;
constexpr int READ_FLAGS = CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX;

struct modules {
    test::loaded_module forward{FORWARD_MODULE};
    test::loaded_module decode{DECODE_MODULE};
    const map_row *table = nullptr; // the forward module's unicode_big5_tab

    modules() {
        void *lib = dlopen(FORWARD_MODULE, RTLD_NOW | RTLD_NOLOAD);
        if (lib != nullptr) {
            table = static_cast<const map_row *>(dlsym(lib, "unicode_big5_tab"));
            dlclose(lib);
        }
    }
};

// Random UCS-2BE text: ASCII without "-" (so that no escape can form but
// those the forward module writes), characters of the table, characters
// BIG5 lacks, surrogate halves, U+FFFE and U+FFFF; never U+FEFF.
std::string random_text(std::mt19937 &rng, const map_row *table, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = 0;
        switch (rng() % 6) {
        case 0:
        case 1:
            do {
                u = rng() % 0x80;
            } while (u == '-');
            break;
        case 2:
            u = table[rng() % UNICODE_BIG5_TAB_ROWS].key;
            break;
        case 3:
            u = 0xD800 + rng() % 0x800;
            break;
        case 4:
            u = rng() % 2 ? 0xFFFE : 0xFFFF;
            break;
        default:
            do {
                u = 0x80 + rng() % (0x10000 - 0x80);
            } while (u == 0xFEFF);
            break;
        }
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

// Converts `in` on a fresh handle, as iconv(1) feeds a converter: pieces of
// random size, random output room (from 0), E2BIG retried with the output
// drained, an incomplete character carried into the next piece, and a
// flushing reset at the end. Any other failure ends the stream.
std::string convert_stream(const module_api &api, int flags, const std::string &in,
                           std::mt19937 &rng, size_t max_piece, size_t max_room) {
    void *cd = api.open_attr(flags, nullptr);
    EXPECT_NE(cd, test::OPEN_FAILED);
    std::string out;
    size_t pos = 0;
    size_t end = 0;
    size_t room_extra = 0;
    while (pos < in.size()) {
        end = std::min(in.size(), std::max(end, pos) + 1 + rng() % max_piece);
        const std::string piece = in.substr(pos, end - pos);
        const test::outcome o =
            test::call_once(api.iconv, cd, &piece, rng() % (max_room + 1) + room_extra);
        EXPECT_FALSE(o.wrote_past_room);
        pos += o.consumed;
        out += o.output;
        if (o.result != FAILED || (o.error == EINVAL && end < in.size())) {
            continue;
        }
        if (o.error != E2BIG) {
            ADD_FAILURE() << "stream stopped with errno " << o.error << " at byte " << pos;
            break;
        }
        room_extra = o.consumed == 0 && o.output.empty() ? room_extra * 2 + 1 : 0;
    }
    for (room_extra = 0;; room_extra = room_extra * 2 + 1) {
        const test::outcome f =
            test::call_once(api.iconv, cd, nullptr, rng() % (max_room + 1) + room_extra);
        out += f.output;
        if (f.result != FAILED) {
            break;
        }
    }
    api.close(cd);
    return out;
}

TEST(RoundTrip, AnyTextComesBackByteForByte) {
    modules m;
    ASSERT_TRUE(m.forward.ok() && m.decode.ok() && m.table != nullptr);
    std::mt19937 rng(4040);
    for (int round = 0; round < 200; ++round) {
        const std::string text = random_text(rng, m.table, 1 + rng() % 600);
        // One call each way.
        const std::string big5 =
            convert_stream(m.forward.api(), WRITE_FLAGS, text, rng, text.size(), text.size() * 12);
        ASSERT_EQ(
            convert_stream(m.decode.api(), READ_FLAGS, big5, rng, big5.size(), big5.size() * 2),
            text)
            << "round " << round;
        // Random pieces and room, both ways.
        for (size_t piece : {size_t{1}, size_t{5}, size_t{64}}) {
            const std::string pieces =
                convert_stream(m.forward.api(), WRITE_FLAGS, text, rng, piece, 3 * piece + 8);
            ASSERT_EQ(pieces, big5) << "round " << round << " piece " << piece;
            ASSERT_EQ(convert_stream(m.decode.api(), READ_FLAGS, big5, rng, piece, 3 * piece), text)
                << "round " << round << " piece " << piece;
        }
    }
}

} // namespace
