// Each pair that has a compiled loop is served by that loop, through the
// engine and through the module's entry points; every other state goes
// through the descriptor pointers. The loops are counted by wrappers that
// stand in for the module's list (counted_pair_loops.h).
#include "counted_pair_loops.h"
#include "pairs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <vector>

using counted_pair = test::counted<ucs2be_big5>;
ICV_PAIR_MODULE(counted_pair)

namespace {

using test::bytes;
using test::ucs2;

size_t calls() {
    return counted_pair::calls.load();
}

// One conversion call of `in` on a state the caller has filled in.
test::outcome engine_call(conv_state *st, const bytes &in) {
    return test::call_once(_generic_iconv, st, &in, 256);
}

TEST(PairDispatch, TheCompiledLoopServesItsPair) {
    conv_state st{};
    st.from_enc = &ucs2be_desc;
    st.to_enc = &big5_desc;
    ASSERT_EQ(_generic_iconv_open(&st), 1);
    const size_t before = calls();
    // Any bytes will do: what counts is which loop reads them.
    engine_call(&st, bytes("\0A\0B", 4));
    EXPECT_EQ(calls(), before + 1);
    _generic_iconv_close(&st);
}

TEST(PairDispatch, ModuleEntryPointsUseThePairsLoop) {
    const bytes text = ucs2({'A', 0x4E00, 0x20AC, 'I', 'L', '-', '-', '4', '1'});
    for (int flags : {0, CONV_ILLEGAL_SUBST | CONV_NON_ID_DISCARD,
                      CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_TRANSLIT,
                      CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX}) {
        test::handle h(flags);
        ASSERT_TRUE(h.ok());
        const size_t before = calls();
        EXPECT_NE(test::iconv_once(h.cd(), text).output, "");
        EXPECT_EQ(calls(), before + 1) << "flags " << flags;
    }
    bytes in = text;
    size_t in_len = in.size();
    char out[64];
    size_t out_len = sizeof out;
    const size_t before = calls();
    _icv_iconvstr(in.data(), &in_len, out, &out_len, 0);
    EXPECT_EQ(calls(), before + 1) << "one-shot";
}

TEST(PairDispatch, OtherStatesTakeTheDescriptorPath) {
    const encoding_desc from_copy = ucs2be_desc;
    const encoding_desc to_copy = big5_desc;
    const compose_row rows[] = {{{'A', 'B'}, 2, ICV_INC_COMPOSED_MIN}};
    const struct {
        const char *what;
        void (*set)(conv_state *st, const encoding_desc *from, const encoding_desc *to,
                    const compose_row *rows);
    } cases[] = {
        {"descriptor copies",
         [](conv_state *st, const encoding_desc *from, const encoding_desc *to,
            const compose_row *) {
             st->from_enc = from;
             st->to_enc = to;
         }},
        {"wide output", [](conv_state *st, const encoding_desc *, const encoding_desc *,
                           const compose_row *) { st->to_wchar = 1; }},
        {"composition",
         [](conv_state *st, const encoding_desc *, const encoding_desc *, const compose_row *rows) {
             st->compose_tab = rows;
             st->compose_tab_len = 1;
             st->compose_mode = ICV_COMPOSE_NONE;
         }},
    };
    for (const auto &c : cases) {
        conv_state st{};
        st.from_enc = &ucs2be_desc;
        st.to_enc = &big5_desc;
        c.set(&st, &from_copy, &to_copy, rows);
        ASSERT_EQ(_generic_iconv_open(&st), 1) << c.what;
        const size_t before = calls();
        EXPECT_EQ(engine_call(&st, ucs2("AB")).consumed, 4u) << c.what;
        EXPECT_EQ(calls(), before) << c.what;
        _generic_iconv_close(&st);
    }
}

} // namespace
