// A module call that stops at illegal input returns no count, and counts say
// only how many characters a call replaced, not where: the parts concerned
// are converted again, once, by a second conversion opened like the first.
#include "stream_conversion.h"

#include <cerrno>
#include <stdexcept>

namespace icvconv {
namespace {

// More than the converter ever holds back: part of one character.
constexpr std::size_t TAIL_BYTES = 16;

} // namespace

stream_conversion::stream_conversion(icv::converter &conv,
                                     std::function<icv::converter(int flags)> open_probe,
                                     bool omit_illegal, conversion_report &report)
    : conv_(conv), open_probe_(std::move(open_probe)), omit_illegal_(omit_illegal),
      report_(report) {}

void stream_conversion::begin(const std::string &input_name) {
    input_ = input_name;
    fed_ = 0;
    seen_count_ = 0;
    tail_.clear();
    conv_.reset();
}

// The bytes from offset (not before what the converter consumed) to the end
// of piece, which follows the fed_ bytes handed over before it.
std::string stream_conversion::bytes_from(std::uint64_t offset, std::string_view piece) const {
    if (offset >= fed_) {
        return std::string(piece.substr(offset - fed_));
    }
    const std::uint64_t held = fed_ - offset;
    if (held > tail_.size()) {
        throw std::logic_error("icvconv: the converter holds more input than expected");
    }
    return tail_.substr(tail_.size() - held) + std::string(piece);
}

void stream_conversion::remember_tail(std::string_view piece) {
    fed_ += piece.size();
    tail_.append(piece.substr(piece.size() > TAIL_BYTES ? piece.size() - TAIL_BYTES : 0));
    if (tail_.size() > TAIL_BYTES) {
        tail_.erase(0, tail_.size() - TAIL_BYTES);
    }
}

void stream_conversion::feed(std::string_view piece, std::string &out) {
    const std::uint64_t start = conv_.offset();
    try {
        conv_.feed(piece, out);
    } catch (const icv::conversion_error &e) {
        if (!omit_illegal_ || e.error() != EILSEQ) {
            throw;
        }
        omit_illegal_and_go_on(e, start, piece, out);
        return;
    }
    if (const std::uint64_t count = conv_.non_identical() - seen_count_) {
        seen_count_ = conv_.non_identical();
        if (report_.first_non_identical) {
            report_.non_identical += count; // the common case: nothing to copy or look up
        } else {
            note_non_identical(count, start, bytes_from(start, piece), conv_.flags());
        }
    }
    remember_tail(piece);
}

// //IGNORE: the illegal input is dropped by the module's discard policy, for
// the rest of this piece, and the place of the first one is kept.
void stream_conversion::omit_illegal_and_go_on(const icv::conversion_error &e, std::uint64_t start,
                                               std::string_view piece, std::string &out) {
    const int flags = conv_.flags();
    const std::uint64_t at = e.offset();
    const std::string before = bytes_from(start, piece).substr(0, at - start);
    if (const std::uint64_t lost = count_again(before, flags)) {
        note_non_identical(lost, start, before, flags);
    }
    if (!report_.first_illegal_omitted) {
        report_.first_illegal_omitted = input_position{input_, at, true};
    }
    const std::string rest = bytes_from(at, piece);
    const int discarding = flags | CONV_ILLEGAL_DISCARD;
    conv_.set_flags(discarding);
    try {
        conv_.feed(rest, out);
    } catch (...) {
        conv_.set_flags(flags);
        throw;
    }
    conv_.set_flags(flags);
    if (const std::uint64_t count = conv_.non_identical() - seen_count_) {
        seen_count_ = conv_.non_identical();
        note_non_identical(count, at, rest, discarding);
    }
    remember_tail(piece);
}

// A character cut off by the end of the input is illegal input: //IGNORE
// omits it, and notes where, as it does any other.
void stream_conversion::finish(std::string &out) {
    try {
        conv_.finish(out);
    } catch (const icv::conversion_error &e) {
        if (!omit_illegal_ || e.error() != EINVAL) {
            throw;
        }
        if (!report_.first_illegal_omitted) {
            report_.first_illegal_omitted = input_position{input_, e.offset(), true};
        }
        conv_.finish(out); // the cut character is gone: what the conversion holds
    }
    if (const std::uint64_t count = conv_.non_identical() - seen_count_) {
        seen_count_ = conv_.non_identical();
        report_.non_identical += count;
    }
}

void stream_conversion::note_non_identical(std::uint64_t count, std::uint64_t start,
                                           const std::string &bytes, int flags) {
    report_.non_identical += count;
    if (report_.first_non_identical) {
        return;
    }
    const std::optional<std::uint64_t> at = locate_first(bytes, flags);
    report_.first_non_identical = input_position{input_, start + at.value_or(0), at.has_value()};
}

// A fresh stream on the other conversion, opened once per set of flags.
icv::converter &stream_conversion::probe(int flags) {
    if (!probe_ || probe_flags_ != flags) {
        probe_.reset();
        probe_.emplace(open_probe_(flags));
        probe_flags_ = flags;
    }
    probe_->reset();
    return *probe_;
}

std::uint64_t stream_conversion::count_again(const std::string &bytes, int flags) {
    if (bytes.empty()) {
        return 0;
    }
    try {
        icv::converter &probe = this->probe(flags);
        std::string ignored;
        probe.feed(bytes, ignored);
        return probe.non_identical();
    } catch (const std::exception &) {
        return 0;
    }
}

// Feeds bytes one at a time; the first call that counts a character converted
// it, and it began where that call's input began.
std::optional<std::uint64_t> stream_conversion::locate_first(const std::string &bytes, int flags) {
    try {
        icv::converter &probe = this->probe(flags);
        std::string ignored;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint64_t before = probe.offset();
            probe.feed(std::string_view(bytes).substr(i, 1), ignored);
            ignored.clear();
            if (probe.non_identical() > 0) {
                return before;
            }
        }
    } catch (const std::exception &) {
        // the other conversion did not see the same: the place stays approximate
    }
    return std::nullopt;
}

} // namespace icvconv
