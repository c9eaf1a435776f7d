// The transliteration plug-in cjkv_translit.so.1: for a character
// that BIG5 cannot hold, an approximation that the UCS-2BE%BIG5 module can write
// (transliterate), and for a character any other target may lack, one in ASCII,
// which every target writes (transliterate_generic).
//
// Many threads call both at once, with no handle: they are pure functions over the
// const tables of translit_table.cpp, with no mutable state, allocation or lock.
#include <cstdint>
#include <type_traits>

#include "BIG5_exports.h"
#include "translit_table.h"

#define CJKV_TRANSLIT_EXPORT __attribute__((visibility("default")))

namespace cjkv_translit {
namespace {

// The call carries no handle: transliterate answers from BIG5's table for every
// caller, transliterate_generic from ASCII's.
const Table &big5_table() {
    return TRANSLIT_TABLES[0];
}
const Table &ascii_table() {
    return TRANSLIT_TABLES[1];
}

// Binary search over the table's rows, strictly ascending by key: the row for
// `cp` or null.
const Row *find(const Table &table, uint32_t cp) {
    uint32_t lo = 0, hi = table.row_count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (table.rows[mid].key < cp)
            lo = mid + 1;
        else if (table.rows[mid].key > cp)
            hi = mid;
        else
            return &table.rows[mid];
    }
    return nullptr;
}

// The call contract of both entry points, answered from `table`.
int answer(const Table &table, uint32_t *out, int32_t *out_len, const uint32_t *in,
           int32_t in_len) {
    if (out_len == nullptr)
        return 0;
    *out_len = 0;
    if (out == nullptr || in == nullptr || in_len != 4)
        return 0;
    const Row *row = find(table, in[0]);
    if (row == nullptr || row->length > MAX_VALUES)
        return 0;
    for (uint32_t i = 0; i < row->length; ++i)
        out[i] = table.pool[row->offset + i];
    *out_len = static_cast<int32_t>(row->length * sizeof(uint32_t));
    return 1;
}

} // namespace
} // namespace cjkv_translit

// out: room for 8 values (32 bytes); *out_len: set to the output length in bytes;
// in, in_len: the character's UCS-4 values and their length in bytes (4 a value).
// Non-zero when *out and *out_len hold an approximation (length 0: drop the
// character); 0 when there is none, and then *out_len is 0 and *out untouched.
// Only single characters are approximated, from the BMP and beyond.
extern "C" CJKV_TRANSLIT_EXPORT int transliterate(uint32_t *out, int32_t *out_len,
                                                  const uint32_t *in, int32_t in_len) {
    return cjkv_translit::answer(cjkv_translit::big5_table(), out, out_len, in, in_len);
}

// The same call, answering in ASCII for the characters where transliterate's
// answer may not serve a target other than BIG5: “ gives ", — gives -. The
// engine asks it when the target cannot write transliterate's answer.
extern "C" CJKV_TRANSLIT_EXPORT int transliterate_generic(uint32_t *out, int32_t *out_len,
                                                          const uint32_t *in, int32_t in_len) {
    return cjkv_translit::answer(cjkv_translit::ascii_table(), out, out_len, in, in_len);
}

static_assert(std::is_same_v<decltype(&transliterate), translit_fn_t> &&
                  std::is_same_v<decltype(&transliterate_generic), translit_fn_t>,
              "the entry points must have the signature the module calls");
