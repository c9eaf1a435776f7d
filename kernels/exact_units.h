// The per-unit part that every kernel shares: units converted one at a
// time through the policy's store index, for blocks that hold a character
// the target lacks, a NUL or a unit the full step must take. Compiled into each kernel
// source with internal linkage (see kernel_level.h).
#ifndef KERNELS_EXACT_UNITS_H
#define KERNELS_EXACT_UNITS_H

#include "big5_store_index.h"
#include "bulk_kernel.h"

#include <cstring>

namespace {

// A store index is indexed by a UCS-2BE unit as a little-endian load reads
// it: a UCS-2LE unit has its bytes swapped for it.
template <unit_order Order> inline uint16_t load_slot(const unsigned char *in) {
    uint16_t unit;
    memcpy(&unit, in, sizeof unit);
    return Order == unit_order::big ? unit : static_cast<uint16_t>(unit << 8 | unit >> 8);
}

// The entry of the unit at `in` in the policy's index, which the kernels
// take as a reference to the whole index: through a bare pointer to its
// entries, gcc 12 vectorizes the AVX-512 kernel's lookups into a slower
// sequence of lane extractions.
template <unit_order Order>
inline uint16_t store_entry(const big5_store_index_t &store, const unsigned char *in) {
    return store.entry[load_slot<Order>(in)];
}

// An ASCII unit 00 nn seen as a little-endian 16-bit lane: nn << 8 in
// UCS-2BE, nn in UCS-2LE. The lane bits that must be clear, and the shift
// that leaves the character in the lane's low byte.
template <unit_order Order>
constexpr uint16_t ASCII_LANE_BITS = Order == unit_order::big ? 0x80FF : 0xFF80;
template <unit_order Order> constexpr int ASCII_LANE_SHIFT = Order == unit_order::big ? 8 : 0;

// Where a kernel stands. The kernels keep it in locals of their own: the
// compiler must assume that a byte stored through `out` may change any
// position held in memory.
struct kernel_position {
    const unsigned char *in;
    unsigned char *out;
    size_t non_identical;
    bool whole; // exact_units: every unit converted
};

// Hands the position a kernel reached back to the caller's cursor.
inline void give_back(const kernel_position &p, kernel_cursor *c) {
    c->in = p.in;
    c->out = p.out;
    c->non_identical += p.non_identical;
}

// Converts up to `units` code units from `at`; stops (whole false) at the
// first one that needs the full step, which stays in the input. The caller
// has made sure that the input holds them and that two bytes each fit in the
// room. Out of line, off the blocks' fast path, where its code would crowd
// the registers; it takes and gives the position by value to keep it there.
template <unit_order Order>
[[gnu::noinline]] inline kernel_position exact_units(kernel_position at, kernel_policy policy,
                                                     int units) {
    const unsigned char *in = at.in;
    unsigned char *out = at.out;
    const big5_store_index_t &store = *policy.index;
    at.whole = true;
    for (int k = 0; k < units; ++k, in += 2) {
        const uint16_t entry = store_entry<Order>(store, in);
        if (entry >= BIG5_STORE_SPECIAL) {
            if (entry == BIG5_STORE_FULL_STEP || policy.lacking == kernel_lacking::full_step) {
                at.whole = false;
                break;
            }
            ++at.non_identical;
            if (policy.lacking == kernel_lacking::replace) {
                *out++ = static_cast<unsigned char>(entry);
            }
            continue;
        }
        if (entry == 0 && policy.nul_ends_block) {
            at.whole = false;
            break;
        }
        out[0] = static_cast<unsigned char>(entry);
        if (entry & 0x80) {
            out[1] = static_cast<unsigned char>(entry >> 8);
            out += 2;
        } else {
            out += 1;
        }
    }
    at.in = in;
    at.out = out;
    return at;
}

} // namespace

#endif
