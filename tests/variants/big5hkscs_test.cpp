// BIG5-HKSCS at the descriptor level: the WHATWG big5 decoder, written here
// from the standard's algorithm over the generated index, against the codec
// driven by the engine (a state of big5hkscs_desc and a UCS-4 target of this
// test's own) on every single byte, every pair and random streams, in one
// call and in pieces; and the Hong Kong encoder on every character of the
// index and the four two-code-point sequences.
#include "BIG5-HKSCS.h"
#include "icv/engine.h"
#include "whatwg_big5.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using whatwg::ERROR;
constexpr uint32_t REPLACEMENT = 0xFFFD; // what an illegal unit becomes, once

std::vector<int32_t> whatwg_decode(const std::string &bytes) {
    return whatwg::decode(bytes);
}

// --- A UCS-4 target of the test's own -----------------------------------------

const uint32_t REPLACEMENT_CHARS[] = {REPLACEMENT};

size_t read_ucs4(conv_state *st, const unsigned char *in, size_t left, uint32_t *inc) {
    if (left < 4) {
        st->status = EINVAL;
        return 0;
    }
    *inc = static_cast<uint32_t>(in[0] << 24 | in[1] << 16 | in[2] << 8 | in[3]);
    return 4;
}

int output_ucs4(conv_state *st, uint32_t inc, unsigned char *out, size_t left) {
    if (left < 4) {
        st->status = E2BIG;
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(inc >> (24 - 8 * i));
    }
    return 4;
}

int ucs4_identity(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    *ucs4 = inc;
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

int ucs4_copy(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    for (uint32_t i = 0; i < ucs4_len / ICV_VALUE_BYTES; ++i) {
        inc[i] = ucs4[i];
    }
    return static_cast<int>(ucs4_len);
}

const encoding_desc ucs4_desc = {
    .non_id_chars = REPLACEMENT_CHARS,
    .non_id_chars_len = sizeof REPLACEMENT_CHARS,
    .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .non_id_prefix_len = sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .illegal_prefix_len = sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .hex_to_int = ascii_hex_to_int,
    .init_udata = nullptr,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_ucs4,
    .read_wchar = nullptr,
    .output_char = output_ucs4,
    .output_wchar = nullptr,
    .reset_shift = nullptr,
    .inc_to_ucs4 = ucs4_identity,
    .ucs4_to_inc = ucs4_copy,
};

// --- The codec through the engine ----------------------------------------------

// A state BIG5-HKSCS -> UCS-4 whose illegal units become one U+FFFD each.
class decoder {
  public:
    decoder() {
        st_.from_enc = &big5hkscs_desc;
        st_.to_enc = &ucs4_desc;
        st_.flags = CONV_ILLEGAL_SUBST;
        ok_ = generic_state_open(&st_) == 1;
    }
    ~decoder() { generic_state_close(&st_); }
    decoder(const decoder &) = delete;
    decoder &operator=(const decoder &) = delete;
    bool ok() const { return ok_; }

    // Decodes `bytes` as a stream cut into pieces of at most `piece` bytes
    // with at most `room` bytes of output a call (more while nothing fits); a
    // character cut by the end of the stream is one error, as WHATWG has it.
    std::vector<int32_t> decode(const std::string &bytes, std::mt19937 &rng, size_t piece,
                                size_t room) {
        std::vector<int32_t> out;
        std::string pending;
        size_t pos = 0;
        size_t extra = 0;
        while (pos < bytes.size() || !pending.empty()) {
            const size_t take = std::min(bytes.size() - pos, 1 + rng() % piece);
            std::string in = pending + bytes.substr(pos, take);
            pos += take;
            const size_t given = in.size();
            char *inp = in.data();
            size_t inleft = in.size();
            std::vector<char> buf(1 + rng() % room + extra);
            char *outp = buf.data();
            size_t outleft = buf.size();
            const size_t ret =
                generic_iconv_with({nullptr, 0}, &st_, &inp, &inleft, &outp, &outleft);
            const int error = ret == static_cast<size_t>(-1) ? errno : 0;
            const auto *o = reinterpret_cast<const unsigned char *>(buf.data());
            for (size_t i = 0; i + 4 <= buf.size() - outleft; i += 4) {
                const uint32_t v =
                    static_cast<uint32_t>(o[i] << 24 | o[i + 1] << 16 | o[i + 2] << 8 | o[i + 3]);
                out.push_back(v == REPLACEMENT ? ERROR : static_cast<int32_t>(v));
            }
            pending.assign(inp, inleft);
            extra = error == E2BIG && inleft == given ? extra * 2 + 4 : 0;
            if (error != 0 && error != E2BIG && error != EINVAL) {
                ADD_FAILURE() << "errno " << error;
                break;
            }
            if (pos == bytes.size() && error == EINVAL) {
                out.push_back(ERROR); // the stream ends inside a character
                break;
            }
        }
        return out;
    }

    std::vector<int32_t> decode(const std::string &bytes) {
        std::mt19937 rng(0);
        return decode(bytes, rng, bytes.size() + 1, bytes.size() * 8 + 8);
    }

  private:
    conv_state st_{};
    bool ok_ = false;
};

std::string hex(const std::string &bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        s += "0123456789ABCDEF"[c >> 4];
        s += "0123456789ABCDEF"[c & 15];
    }
    return s;
}

TEST(Big5HkscsDecoder, EverySingleByteAndPairAsWhatwg) {
    decoder d;
    ASSERT_TRUE(d.ok());
    size_t differences = 0;
    auto compare = [&](const std::string &in) {
        if (d.decode(in) != whatwg_decode(in) && ++differences <= 10) {
            ADD_FAILURE() << hex(in) << " decodes unlike WHATWG's big5 decoder";
        }
    };
    for (int b = 0; b < 0x100; ++b) {
        compare(std::string(1, static_cast<char>(b)));
    }
    for (int code = 0; code < 0x10000; ++code) {
        compare({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
    }
    EXPECT_EQ(differences, 0u);
}

TEST(Big5HkscsDecoder, TheCasesThatMatter) {
    decoder d;
    ASSERT_TRUE(d.ok());
    const struct {
        std::string in;
        std::vector<int32_t> out;
    } cases[] = {
        {"\x88\x62\x88\x64", {0x00CA, 0x0304, 0x00CA, 0x030C}}, // two code points each
        {"\x88\xA3\x88\xA5", {0x00EA, 0x0304, 0x00EA, 0x030C}},
        {"\x87\x40", {0x43F0}}, // a Hong Kong row
        {"\x88\x40", {0x31C0}},
        {"\xA4\x40", {0x4E00}},       // BIG5 proper
        {"\xA3\xE1", {0x20AC}},       // the euro
        {"\x81\n", {ERROR, '\n'}},    // an ASCII byte after a lead byte is kept
        {"\x81\x80", {ERROR}},        // any other one goes with it
        {"\x80\xFF", {ERROR, ERROR}}, // no lead bytes
        {"A\xA4", {'A', ERROR}},      // a cut end
    };
    for (const auto &c : cases) {
        EXPECT_EQ(d.decode(c.in), c.out) << hex(c.in);
        EXPECT_EQ(whatwg_decode(c.in), c.out) << hex(c.in);
    }
}

TEST(Big5HkscsDecoder, RandomStreamsInOneCallAndInPieces) {
    std::mt19937 rng(2026);
    for (int round = 0; round < 300; ++round) {
        const std::string in = whatwg::random_stream(rng, 1 + rng() % 500);
        const std::vector<int32_t> expected = whatwg_decode(in);
        {
            decoder d;
            ASSERT_EQ(d.decode(in), expected) << "one call, round " << round;
        }
        for (size_t piece : {size_t{1}, size_t{2}, size_t{7}}) {
            decoder d;
            ASSERT_EQ(d.decode(in, rng, piece, 16), expected)
                << "pieces of " << piece << ", round " << round;
        }
    }
}

// --- The Hong Kong encoder -----------------------------------------------------

uint32_t code_of_pointer(uint32_t pointer) {
    const uint32_t rest = pointer % 157;
    return (0x81 + pointer / 157) << 8 | (rest < 0x3F ? 0x40 + rest : 0x62 + rest);
}

TEST(Big5HkscsEncoder, EveryCharacterOfTheIndexComesBack) {
    // Every code point's pointers, in order.
    std::map<uint32_t, std::vector<uint32_t>> pointers;
    for (uint32_t p = 0; p < BIG5HKSCS_POINTERS; ++p) {
        if (big5hkscs_decode_index.value[p] != 0) {
            pointers[big5hkscs_decode_index.value[p]].push_back(p);
        }
    }
    ASSERT_EQ(pointers.size(), BIG5HKSCS_ENCODE_ROWS);
    constexpr uint32_t LAST_CODE[] = {0x2550, 0x255E, 0x2561, 0x256A, 0x5341, 0x5345};
    constexpr uint32_t HONG_KONG_POINTERS = (0xA1 - 0x81) * 157;
    size_t failures = 0;
    for (const auto &[cp, ps] : pointers) {
        uint32_t chosen = ps.front();
        if (std::find(std::begin(LAST_CODE), std::end(LAST_CODE), cp) != std::end(LAST_CODE)) {
            chosen = ps.back();
        } else {
            for (uint32_t p : ps) {
                if (p >= HONG_KONG_POINTERS) {
                    chosen = p;
                    break;
                }
            }
        }
        uint32_t inc = 0;
        uint32_t back[8] = {};
        uint32_t back_len = 0;
        const bool encoded = ucs4_to_big5hkscs_inc(&inc, &cp, ICV_VALUE_BYTES) == ICV_VALUE_BYTES;
        const bool decoded =
            encoded && big5hkscs_inc_to_ucs4(back, &back_len, inc) == ICV_VALUE_BYTES;
        if ((!encoded || inc != code_of_pointer(chosen) || !decoded || back[0] != cp) &&
            ++failures <= 10) {
            ADD_FAILURE() << std::hex << "U+" << cp << " encodes to " << inc << ", not "
                          << code_of_pointer(chosen);
        }
    }
    EXPECT_EQ(failures, 0u);
}

TEST(Big5HkscsEncoder, TheFourSequencesAreOneCodeEach) {
    for (const big5hkscs_sequence &s : BIG5HKSCS_SEQUENCES) {
        const uint32_t seq[2] = {s.base, s.mark};
        uint32_t inc = 0;
        ASSERT_EQ(ucs4_to_big5hkscs_inc(&inc, seq, sizeof seq), ICV_VALUE_BYTES);
        EXPECT_EQ(inc, s.code);
        uint32_t back[8] = {};
        uint32_t back_len = 0;
        ASSERT_EQ(big5hkscs_inc_to_ucs4(back, &back_len, inc), 2 * ICV_VALUE_BYTES);
        EXPECT_EQ(back[0], s.base);
        EXPECT_EQ(back[1], s.mark);
    }
    // The base letter alone is a character of its own.
    const uint32_t base = 0x00CA;
    uint32_t inc = 0;
    ASSERT_EQ(ucs4_to_big5hkscs_inc(&inc, &base, ICV_VALUE_BYTES), ICV_VALUE_BYTES);
    EXPECT_EQ(inc, 0x8866u);
    // Nothing else is written for a pair of values, nor beyond the index.
    const uint32_t other[2] = {0x00CA, 0x0301};
    EXPECT_EQ(ucs4_to_big5hkscs_inc(&inc, other, sizeof other), 0);
    const uint32_t lacking = 0x10FFFD;
    EXPECT_EQ(ucs4_to_big5hkscs_inc(&inc, &lacking, ICV_VALUE_BYTES), 0);
}

} // namespace
