#include "variant_scan.h"

#include "utf8_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace icvconv {
namespace {

constexpr std::uint8_t AGREED_ILLEGAL = 0x80;
// Bytes kept from one piece for the next: the variants part by a unit at
// most, and a unit needs the byte after its first.
constexpr std::size_t CARRIED_BYTES = 8;

} // namespace

variant_scan::variant_scan(std::vector<const variant_table *> tables)
    : tables_(std::move(tables)), counts_(tables_.size()), buffer_(CHUNK_BYTES + CARRIED_BYTES) {
    if (tables_.size() > MAX_VARIANTS) {
        throw std::logic_error("icvconv: too many variants to read at once");
    }
    for (unsigned code = 0; code < 0x10000; ++code) {
        const unit_reading &first =
            tables_.empty() ? unit_reading{} : tables_[0]->read(code >> 8, code & 0xFF);
        const bool alike = std::all_of(tables_.begin(), tables_.end(), [&](const variant_table *t) {
            return t->read(code >> 8, code & 0xFF) == first;
        });
        agreed_[code] =
            alike ? static_cast<std::uint8_t>(first.length() | (first.legal() ? 0 : AGREED_ILLEGAL))
                  : 0;
        split &s = splits_[code];
        for (std::size_t v = 0; v < tables_.size(); ++v) {
            const unit_reading &r = tables_[v]->read(code >> 8, code & 0xFF);
            s.length[v] = r.length();
            if (!r.legal()) {
                s.illegal |= 1u << v;
            } else if (!alike) {
                s.different |= 1u << v;
            }
        }
    }
    for (unsigned b = 0; b < 0x80; ++b) {
        const unit_reading &r = tables_.empty() ? unit_reading{} : tables_[0]->read(b, 0);
        const char32_t itself = b;
        ascii_agreed_ = ascii_agreed_ && agreed_[b << 8] == 1 && r.legal() &&
                        r.value == pack_code_points(&itself, 1);
    }
}

void variant_scan::filled(std::size_t n) {
    scan(held_ + n, false);
}

void variant_scan::finish() {
    scan(held_, true);
}

// Reads buffer_ up to end; at the last, to its very end, else up to the last
// unit that has the byte after its first.
void variant_scan::scan(std::size_t end, bool last) {
    if (tables_.empty()) {
        base_ += end;
        held_ = 0;
        return;
    }
    const std::size_t limit = last ? end : end - std::min<std::size_t>(end, 1);
    for (;;) {
        bool together = false;
        const std::size_t at = earliest(&together);
        if (at >= limit) {
            break;
        }
        if (together) {
            const std::size_t p = skip_agreed(at, limit, end);
            std::fill_n(pos_.begin(), tables_.size(), p);
            if (p >= limit) {
                break;
            }
            if (p + 1 < end) {
                split_together(p, end);
            } else {
                step_apart(p, end);
            }
        } else {
            step_apart(at, end);
        }
    }
    bool together = false;
    const std::size_t from = std::min(earliest(&together), end);
    held_ = end - from;
    std::memmove(buffer_.data(), buffer_.data() + from, held_);
    base_ += from;
    for (std::size_t v = 0; v < tables_.size(); ++v) {
        pos_[v] -= from;
    }
}

// The place of the variant furthest behind; whether all stand there.
std::size_t variant_scan::earliest(bool *together) const {
    std::size_t at = pos_[0];
    *together = true;
    for (std::size_t v = 1; v < tables_.size(); ++v) {
        *together = *together && pos_[v] == at;
        at = std::min(at, pos_[v]);
    }
    return at;
}

// The common case, every variant at the same place: goes over what they
// all read alike, counting illegal input they agree on.
std::size_t variant_scan::skip_agreed(std::size_t p, std::size_t limit, std::size_t end) {
    const auto *b = reinterpret_cast<const unsigned char *>(buffer_.data());
    while (p < limit) {
        if (b[p] < 0x80 && ascii_agreed_) {
            p += p + 8 <= end && ascii_word(buffer_.data() + p) ? 8 : 1;
            continue;
        }
        if (p + 1 >= end) {
            break;
        }
        const std::uint8_t agreed = agreed_[b[p] << 8 | b[p + 1]];
        if (agreed == 0) {
            break;
        }
        if (agreed & AGREED_ILLEGAL) {
            for (std::size_t v = 0; v < tables_.size(); ++v) {
                note_illegal(v, base_ + p);
            }
        }
        p += agreed & ~AGREED_ILLEGAL;
    }
    return p;
}

// Every variant stands at `at`, and they do not all read the code there
// alike: a legal character there is then read differently, as the variants
// read either another character or illegal input.
void variant_scan::split_together(std::size_t at, std::size_t end) {
    const auto *b = reinterpret_cast<const unsigned char *>(buffer_.data());
    const split &s = splits_[b[at] << 8 | b[at + 1]];
    std::uint8_t longest = 0;
    for (std::size_t v = 0; v < tables_.size(); ++v) {
        if (s.illegal >> v & 1) {
            note_illegal(v, base_ + at);
        } else if (s.different >> v & 1) {
            ++counts_[v].different;
        }
        longest = std::max(longest, s.length[v]);
        pos_[v] = at + s.length[v];
    }
    if (s.different != 0) {
        note_disagreement(at, end, longest);
    }
}

// Only the last piece has a unit at its very end.
const unit_reading &variant_scan::reading(std::size_t variant, std::size_t at,
                                          std::size_t end) const {
    const auto *b = reinterpret_cast<const unsigned char *>(buffer_.data());
    if (at + 1 < end) {
        return tables_[variant]->read(b[at], b[at + 1]);
    }
    return tables_[variant]->read_last(b[at]);
}

// The variants that stand at `at`, while another stands elsewhere, each read
// one unit there: a character there is read differently.
void variant_scan::step_apart(std::size_t at, std::size_t end) {
    const auto here = static_cast<std::size_t>(
        std::count(pos_.begin(), pos_.begin() + static_cast<std::ptrdiff_t>(tables_.size()), at));
    if (here == tables_.size()) {
        step_at_the_end(at, end);
        return;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(buffer_.data());
    bool read_a_character = false;
    std::uint8_t longest = 0;
    for (std::size_t v = 0; v < tables_.size(); ++v) {
        if (pos_[v] != at) {
            continue;
        }
        const std::uint8_t shape =
            at + 1 < end ? tables_[v]->shape(b[at], b[at + 1]) : tables_[v]->last_shape(b[at]);
        const auto length = static_cast<std::uint8_t>(shape & ~variant_table::LEGAL_SHAPE);
        longest = std::max(longest, length);
        if (shape & variant_table::LEGAL_SHAPE) {
            ++counts_[v].different;
            read_a_character = true;
        } else {
            note_illegal(v, base_ + at);
        }
        pos_[v] += length;
    }
    // A code is noted where two variants or more read it: a variant alone
    // at a place is only finding its way back to the others.
    if (read_a_character && here >= 2) {
        note_disagreement(at, end, longest);
    }
}

// Every variant at the last byte of the input: each reads it alone, and a
// character there is read differently when another reads something else.
void variant_scan::step_at_the_end(std::size_t at, std::size_t end) {
    std::array<unit_reading, MAX_VARIANTS> here;
    for (std::size_t v = 0; v < tables_.size(); ++v) {
        here[v] = reading(v, at, end);
    }
    bool disagreed = false;
    std::uint8_t longest = 0;
    for (std::size_t v = 0; v < tables_.size(); ++v) {
        longest = std::max(longest, here[v].length());
        if (!here[v].legal()) {
            note_illegal(v, base_ + at);
            continue;
        }
        for (std::size_t w = 0; w < tables_.size(); ++w) {
            if (w != v && !(here[w] == here[v])) {
                ++counts_[v].different;
                disagreed = true;
                break;
            }
        }
    }
    if (disagreed) {
        note_disagreement(at, end, longest);
    }
    for (std::size_t v = 0; v < tables_.size(); ++v) {
        pos_[v] += here[v].length();
    }
}

void variant_scan::note_illegal(std::size_t variant, std::uint64_t offset) {
    variant_counts &c = counts_[variant];
    ++c.illegal;
    if (!c.first_illegal) {
        c.first_illegal = offset;
    }
}

void variant_scan::note_disagreement(std::size_t at, std::size_t end, std::uint8_t length) {
    const auto *b = reinterpret_cast<const unsigned char *>(buffer_.data());
    const bool pair = length == 2 && at + 1 < end;
    const auto code = static_cast<std::uint16_t>(pair ? b[at] << 8 | b[at + 1] : b[at]);
    if (per_code_[code]++ != 0) {
        return;
    }
    ++distinct_;
    if (examples_.size() < EXAMPLES) {
        examples_.push_back(
            disagreement{code, static_cast<std::uint8_t>(pair ? 2 : 1), base_ + at});
    }
}

} // namespace icvconv
