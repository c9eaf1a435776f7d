// The pair's own loop against the descriptor-pointer loop of the same engine:
// for every block kernel this CPU runs, every flag word and piece size, call
// by call, the same result; no byte past the room is ever written.
#include "icv/engine.h"
#include "kernel_levels.h"
#include "support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using test::bytes;
using test::ucs2;

// A state converting through `from` and `to`; copies of the module's
// descriptors make the engine take the descriptor-pointer path.
struct state {
    conv_state st{};
    state(const encoding_desc *from, const encoding_desc *to, int flags, translit_fn_t fn,
          bool one_shot) {
        st.from_enc = from;
        st.to_enc = to;
        EXPECT_EQ(_generic_iconv_open(&st), 1);
        st.flags = flags;
        st.translit_fn = fn;
        st.via_iconvstr = one_shot ? 1 : 0;
    }
    ~state() { _generic_iconv_close(&st); }

    // The call must leave the bytes past the room as they are, and with
    // `exact_tail` also those past the output.
    test::outcome call(const bytes *in, size_t room, bool exact_tail = false) {
        const test::outcome o = test::call_once(_generic_iconv, &st, in, room);
        EXPECT_FALSE(o.wrote_past_room) << "a byte past " << room << " room written";
        EXPECT_FALSE(exact_tail && o.wrote_past_output)
            << "a byte past the output written, " << room << " room";
        return o;
    }
};

// Each test runs once per kernel, with conversions held to that kernel.
class FastPath : public test::per_kernel_level {};
INSTANTIATE_PER_KERNEL_LEVEL(FastPath);

bytes random_input(std::mt19937 &rng, size_t units) {
    const std::vector<bytes> pieces = {ucs2("The quick brown fox "),
                                       ucs2({0x4E00, 0x4E59, 0x3000, 0xFF0C}),
                                       ucs2({0xE9}),
                                       ucs2({0x20AC, 0x2015, 0xFB01}),
                                       ucs2({0xD800}),
                                       ucs2({0xFFFE}),
                                       ucs2({0xFEFF}),
                                       ucs2({0x0000}),
                                       ucs2("IL--41"),
                                       ucs2("NI--e9"),
                                       ucs2("IL-"),
                                       ucs2("NI--8"),
                                       ucs2({0x7F, 0x80, 0xA2, 0xFF64})};
    bytes in;
    while (in.size() < units * 2) {
        if (rng() % 3 == 0) {
            in += ucs2({static_cast<uint32_t>(rng() % 0x10000)});
        } else {
            in += pieces[rng() % pieces.size()];
        }
    }
    if (rng() % 4 == 0) {
        in += '\x4E'; // a cut-off last code unit
    }
    return in;
}

translit_fn_t real_plugin() {
    static void *lib = dlopen(PLUGIN, RTLD_NOW);
    return lib ? reinterpret_cast<translit_fn_t>(dlsym(lib, "transliterate")) : nullptr;
}

constexpr const auto &ALL_FLAGS = test::EVERY_CONV_FLAG;

TEST_P(FastPath, SameAsDescriptorPath) {
    const translit_fn_t plugin = real_plugin();
    ASSERT_NE(plugin, nullptr);
    const encoding_desc from_copy = ucs2be_desc;
    const encoding_desc to_copy = big5_desc;
    std::mt19937 rng(424242);
    for (int combo = 0; combo < (1 << std::size(ALL_FLAGS)); ++combo) {
        const int flags = test::flags_of(combo, ALL_FLAGS);
        const bool one_shot = combo % 3 == 0;
        const bytes in = random_input(rng, 3000);
        for (size_t piece : {size_t{1}, size_t{3}, size_t{64}, in.size()}) {
            state fast(&ucs2be_desc, &big5_desc, flags, plugin, one_shot);
            state slow(&from_copy, &to_copy, flags, plugin, one_shot);
            size_t pos = 0;
            size_t window = 0;
            for (int calls = 0; pos < in.size() && calls < 100000; ++calls) {
                window = std::min(in.size(), std::max(window, pos) + piece);
                const bytes part = in.substr(pos, window - pos);
                const size_t room = rng() % 4 == 0 ? rng() % 16 : 4096;
                const test::outcome a = fast.call(&part, room);
                const test::outcome b = slow.call(&part, room);
                ASSERT_EQ(a.result, b.result) << "flags " << flags << " piece " << piece;
                ASSERT_EQ(a.error, b.error) << "flags " << flags << " piece " << piece;
                ASSERT_EQ(a.consumed, b.consumed) << "flags " << flags << " piece " << piece;
                ASSERT_EQ(a.output, b.output) << "flags " << flags << " piece " << piece;
                ASSERT_EQ(fast.st.hex_len, slow.st.hex_len);
                pos += a.consumed;
                if (a.result != test::FAILED && a.consumed == 0 && !part.empty()) {
                    pos += 2; // a one-shot conversion stopped at a NUL
                } else if (a.result == test::FAILED && a.error != E2BIG &&
                           !(a.error == EINVAL && window < in.size())) {
                    ++pos; // step over what stopped it, to exercise what follows
                    pos += pos % 2;
                }
            }
            const test::outcome fa = fast.call(nullptr, 64);
            const test::outcome fb = slow.call(nullptr, 64);
            ASSERT_EQ(fa.output, fb.output);
            ASSERT_EQ(fa.result, fb.result);
        }
    }
}

void put_unit(bytes *text, size_t pos, uint32_t unit) {
    (*text)[2 * pos] = static_cast<char>(unit >> 8);
    (*text)[2 * pos + 1] = static_cast<char>(unit & 0xFF);
}

// Texts whose blocks mix every kind of lane, at every position of a block.
std::vector<bytes> block_texts() {
    std::vector<bytes> texts;
    bytes ascii, cjk, mixed;
    for (uint32_t i = 0; i < 150; ++i) {
        ascii += ucs2({0x20 + i % 0x5F});
        cjk += ucs2({0x4E00 + (i * 37) % 0x500});
        mixed += i % 5 < 2 ? ucs2({'a' + i % 26}) : ucs2({0x5000 + i});
    }
    texts.push_back(ascii);
    texts.push_back(cjk);
    texts.push_back(mixed);
    // One special unit at each position of the first blocks of each text.
    for (uint32_t special : {0x00E9u, 0x0000u, 0xFEFFu, 0xD800u, 0xFFFFu, 0x007Fu, 0x0080u}) {
        for (size_t pos = 0; pos < 70; pos += pos < 36 ? 1 : 11) {
            bytes t = mixed;
            put_unit(&t, pos, special);
            texts.push_back(t);
        }
        for (const bytes &base : {ascii, cjk}) {
            for (size_t pos : {0, 1, 15, 16, 17, 31, 32, 33, 63}) {
                bytes t = base;
                put_unit(&t, pos, special);
                texts.push_back(t);
            }
        }
    }
    // Characters BIG5 lacks throughout: every seventh, and a run.
    bytes lacking = mixed;
    for (size_t pos = 3; pos < lacking.size() / 2; pos += 7) {
        put_unit(&lacking, pos, 0x0100 + static_cast<uint32_t>(pos));
    }
    texts.push_back(lacking);
    bytes lacking_first = ucs2({0x20AC});
    lacking_first += ucs2(std::string(40, 'x'));
    lacking_first += cjk;
    texts.push_back(lacking_first);
    return texts;
}

// One call at every room from 0 up: the same result as the descriptor path,
// E2BIG at the same character, and nothing written past the output.
TEST_P(FastPath, EveryRoomFromZero) {
    const translit_fn_t plugin = real_plugin();
    ASSERT_NE(plugin, nullptr);
    const encoding_desc from_copy = ucs2be_desc;
    const encoding_desc to_copy = big5_desc;
    struct mode {
        int flags;
        bool one_shot;
        bool exact_tail; // every staged run is one character, written whole or not at all
    };
    const mode modes[] = {{0, false, true},
                          {0, true, true},
                          {CONV_SKIP_NUL, true, true},
                          {CONV_NON_ID_DISCARD, false, true},
                          {CONV_NON_ID_DISCARD | CONV_ILLEGAL_DISCARD, true, true},
                          {CONV_ILLEGAL_SUBST, false, true},
                          {CONV_NON_ID_REPLACE_HEX, false, false},
                          {CONV_NON_ID_TRANSLIT, false, false}};
    for (const bytes &in : block_texts()) {
        for (const mode &m : modes) {
            for (size_t room = 0; room <= in.size() + 8; room += room < 72 ? 1 : 9) {
                state fast(&ucs2be_desc, &big5_desc, m.flags, plugin, m.one_shot);
                state slow(&from_copy, &to_copy, m.flags, plugin, m.one_shot);
                const test::outcome a = fast.call(&in, room, m.exact_tail);
                const test::outcome b = slow.call(&in, room);
                ASSERT_EQ(a.result, b.result) << "flags " << m.flags << " room " << room;
                ASSERT_EQ(a.error, b.error) << "flags " << m.flags << " room " << room;
                ASSERT_EQ(a.consumed, b.consumed) << "flags " << m.flags << " room " << room;
                ASSERT_EQ(a.output, b.output) << "flags " << m.flags << " room " << room;
                ASSERT_EQ(fast.st.num_non_identical, slow.st.num_non_identical);
            }
        }
    }
}

} // namespace
