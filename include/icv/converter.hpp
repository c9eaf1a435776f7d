// C++ interface to the conversion framework: a move-only converter that
// converts whole buffers, streams, or input arriving in pieces of any size.
// Needs C++17 or later; the CMake target icv::framework asks for it.
#ifndef ICV_CONVERTER_HPP
#define ICV_CONVERTER_HPP

#if __cplusplus < 201703L
#error "icv/converter.hpp needs C++17 or later (for example -std=c++17)"
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "framework.h"

namespace icv {

// Conversion stopped: error() is the errno value (EILSEQ illegal input, EINVAL
// incomplete character at the end of the input) and offset() the input byte
// offset, from the start of the stream, of the character where it stopped.
class conversion_error : public std::system_error {
  public:
    conversion_error(int err, std::uint64_t offset)
        : std::system_error(err, std::generic_category()), offset_(offset),
          message_(describe(err, offset)) {}

    const char *what() const noexcept override { return message_.c_str(); }
    int error() const noexcept { return code().value(); }
    std::uint64_t offset() const noexcept { return offset_; }

  private:
    static std::string describe(int err, std::uint64_t offset) {
        const std::string at = std::to_string(offset);
        if (err == EILSEQ) {
            return "illegal input sequence at byte offset " + at;
        }
        if (err == EINVAL) {
            return "incomplete character at end of input (byte offset " + at + ")";
        }
        return std::generic_category().message(err) + " at byte offset " + at;
    }

    std::uint64_t offset_;
    std::string message_;
};

class converter {
  public:
    // Opens the conversion; throws std::system_error with the errno of the
    // open (EINVAL when the pair is not available) and the reason.
    converter(const std::string &tocode, const std::string &fromcode, int flags = 0,
              const std::string &module_dir = {})
        : cd_(icv_open_attr(tocode.c_str(), fromcode.c_str(), flags,
                            module_dir.empty() ? nullptr : module_dir.c_str())),
          to_(tocode), from_(fromcode), module_dir_(module_dir) {
        if (cd_ == ICV_OPEN_FAILED) {
            const int err = errno;
            throw std::system_error(err, std::generic_category(),
                                    "cannot convert from " + fromcode + " to " + tocode + ": " +
                                        icv_open_error());
        }
        unit_ = icv_input_unit(cd_);
    }

    converter(const converter &) = delete;
    converter &operator=(const converter &) = delete;

    converter(converter &&other) noexcept { swap(other); }
    converter &operator=(converter &&other) noexcept {
        converter gone(std::move(other));
        swap(gone);
        return *this;
    }

    ~converter() {
        if (cd_ != ICV_OPEN_FAILED) {
            icv_close(cd_);
        }
    }

    // Converts one whole input: a fresh stream that is flushed at its end.
    std::string convert(std::string_view in) {
        reset();
        std::string out;
        feed(in, out);
        finish(out);
        return out;
    }

    // Converts everything from in to out, reading chunk_size bytes at a time.
    void convert(std::istream &in, std::ostream &out, std::size_t chunk_size = 1 << 16) {
        reset();
        chunk_size = std::max<std::size_t>(chunk_size, 1);
        std::unique_ptr<char[]> chunk(new char[chunk_size]);
        std::string converted;
        while (in) {
            in.read(chunk.get(), static_cast<std::streamsize>(chunk_size));
            feed(std::string_view(chunk.get(), static_cast<std::size_t>(in.gcount())), converted);
            write(out, converted);
        }
        if (in.bad()) {
            throw std::system_error(std::make_error_code(std::errc::io_error),
                                    "icv: cannot read input");
        }
        finish(converted);
        write(out, converted);
    }

    // Appends the conversion of the next piece of a stream to out. A character
    // cut off at the end of the piece is held back and completed by the next
    // piece. Throws conversion_error at illegal input, after out has received
    // everything before it.
    void feed(std::string_view piece, std::string &out) {
        if (held_.empty()) {
            convert_some(piece, out);
        } else {
            std::string input;
            input.swap(held_);
            input.append(piece);
            convert_some(input, out);
        }
    }

    // Ends the stream: appends what the conversion still holds (a pending
    // escape, held composition) to out. A character cut off by the end of
    // the input is then illegal input under the conversion's policy: dropped
    // under discard, the target's replacement under subst, IL--XX for each
    // of its bytes under hex. Without a policy for illegal input it throws
    // conversion_error (EINVAL), as it does when the escape cannot be
    // written in the target.
    void finish(std::string &out) {
        const int illegal_policy = held_.empty() ? 0 : flags() & ILLEGAL_POLICIES;
        if (!held_.empty() && illegal_policy == 0) {
            held_.clear();
            throw conversion_error(EINVAL, offset_);
        }
        char *to = scratch();
        std::size_t room = SCRATCH_SIZE;
        if (icv_iconv(cd_, nullptr, nullptr, &to, &room) == static_cast<std::size_t>(-1)) {
            throw conversion_error(errno, offset_);
        }
        out.append(scratch(), SCRATCH_SIZE - room);
        if (!held_.empty()) {
            std::string cut;
            cut.swap(held_);
            out += cut_character(cut, illegal_policy);
            offset_ += cut.size();
        }
    }

    // Starts a new stream: drops held input, what the conversion still holds
    // (a pending escape or composition, written by a flushing reset into a
    // buffer that is thrown away) and the counts.
    void reset() noexcept {
        if (!drop_pending()) {
            icv_iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        held_.clear();
        offset_ = 0;
        non_identical_ = 0;
    }

    // Input bytes converted since the stream began.
    std::uint64_t offset() const noexcept { return offset_; }
    // Characters without an identical counterpart met since the stream began,
    // as the module reports them for each successful call. A call that ends
    // inside a multi-byte character fails with EINVAL and its count is lost;
    // input of a fixed-width encoding (UCS-2, UCS-4) is never cut that way.
    std::uint64_t non_identical() const noexcept { return non_identical_; }

    int flags() const { return get(REQ_GET_FLAGS); }
    void set_flags(int flags) { set(REQ_SET_FLAGS, flags); }
    bool discard() const { return get(REQ_GET_DISCARD) != 0; }
    void set_discard(bool on) { set(REQ_SET_DISCARD, on ? 1 : 0); }
    bool translit() const { return get(REQ_GET_TRANSLIT) != 0; }
    void set_translit(bool on) { set(REQ_SET_TRANSLIT, on ? 1 : 0); }
    bool trivial() const { return get(REQ_GET_TRIVIAL) != 0; }

    icv_t native_handle() const noexcept { return cd_; }

  private:
    static constexpr int ILLEGAL_POLICIES =
        CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_SUBST | CONV_ILLEGAL_REPLACE_HEX;

    // What a cut last character becomes under the policy, in the order the
    // module applies them. The replacement is the module's own: its one-shot
    // conversion takes a cut tail as illegal input.
    std::string cut_character(const std::string &cut, int policy) const {
        if (policy & CONV_ILLEGAL_DISCARD) {
            return {};
        }
        if (policy & CONV_ILLEGAL_SUBST) {
            char buf[64];
            std::size_t in_left = cut.size();
            std::size_t room = sizeof buf;
            if (icv_iconvstr_dir(to_.c_str(), from_.c_str(), cut.data(), &in_left, buf, &room,
                                 ICONVSTR_ILLEGAL_SUBST,
                                 module_dir_.empty() ? nullptr : module_dir_.c_str()) ==
                static_cast<std::size_t>(-1)) {
                throw conversion_error(EINVAL, offset_);
            }
            return std::string(buf, sizeof buf - room);
        }
        static const char HEX[] = "0123456789ABCDEF";
        std::string escapes;
        for (const char c : cut) {
            const auto byte = static_cast<unsigned char>(c);
            escapes += "IL--";
            escapes += HEX[byte / 16];
            escapes += HEX[byte % 16];
        }
        return ascii_in_target(escapes);
    }

    // ASCII text as the target writes it: converted into the target from an
    // encoding whose ASCII characters are single ASCII bytes.
    std::string ascii_in_target(const std::string &text) const {
        char name[ICV_NAME_MAX + 1];
        int suffix_flags = 0;
        if (icv_parse_name(to_.c_str(), name, &suffix_flags) == 0 &&
            std::string_view(name) == "UTF-8") {
            return text;
        }
        for (const char *ascii_source : {"UTF-8", "ISO-8859-1", "BIG5"}) {
            try {
                return converter(to_, ascii_source, 0, module_dir_).convert(text);
            } catch (const std::system_error &) {
                // no module from this source to the target: the next
            }
        }
        throw conversion_error(EINVAL, offset_);
    }

    // Input is handed to the module in slices small enough that their output
    // always fits the scratch buffer, so no call ends with E2BIG and every
    // call's count of non-identical characters is seen.
    static constexpr std::size_t SLICE = 16 * 1024;
    static constexpr std::size_t SCRATCH_SIZE = SLICE * 16 + 4096;

    void swap(converter &other) noexcept {
        std::swap(cd_, other.cd_);
        std::swap(unit_, other.unit_);
        held_.swap(other.held_);
        std::swap(offset_, other.offset_);
        std::swap(non_identical_, other.non_identical_);
        std::swap(scratch_, other.scratch_);
        to_.swap(other.to_);
        from_.swap(other.from_);
        module_dir_.swap(other.module_dir_);
    }

    // A flushing reset whose output is discarded, repeated while the output
    // fills up; false when it failed (a plain reset then keeps the pending text).
    bool drop_pending() noexcept {
        char sink[256];
        for (;;) {
            char *to = sink;
            std::size_t room = sizeof sink;
            if (icv_iconv(cd_, nullptr, nullptr, &to, &room) != static_cast<std::size_t>(-1)) {
                return true;
            }
            if (errno != E2BIG || room == sizeof sink) {
                return false;
            }
        }
    }

    char *scratch() {
        if (!scratch_) {
            scratch_.reset(new char[SCRATCH_SIZE]);
        }
        return scratch_.get();
    }

    // Converts input in whole code units and holds back what is left: a
    // partial code unit, or a character cut off at the end.
    void convert_some(std::string_view input, std::string &out) {
        const std::size_t end = input.size() - input.size() % unit_;
        std::size_t done = 0;
        while (done < end) {
            const std::size_t slice = std::min(SLICE, end - done);
            char *from = const_cast<char *>(input.data() + done);
            std::size_t left = slice;
            char *to = scratch();
            std::size_t room = SCRATCH_SIZE;
            const std::size_t result = icv_iconv(cd_, &from, &left, &to, &room);
            const int err = errno;
            out.append(scratch(), SCRATCH_SIZE - room);
            const bool progress = left < slice || room < SCRATCH_SIZE;
            done += slice - left;
            offset_ += slice - left;
            if (result != static_cast<std::size_t>(-1)) {
                non_identical_ += result;
            } else if (err == EINVAL && (done + left == end || !progress)) {
                break; // a character cut off at the end: hold it back
            } else if ((err != EINVAL && err != E2BIG) || !progress) {
                held_.clear();
                throw conversion_error(err, offset_);
            }
        }
        held_.assign(input.substr(done));
    }

    int get(int request) const {
        int value = 0;
        if (icv_iconvctl(cd_, request, &value) != 0) {
            throw std::system_error(errno, std::generic_category(), "icv: control request");
        }
        return value;
    }

    void set(int request, int value) {
        if (icv_iconvctl(cd_, request, &value) != 0) {
            throw std::system_error(errno, std::generic_category(), "icv: control request");
        }
    }

    static void write(std::ostream &out, std::string &converted) {
        out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
        converted.clear();
        if (!out) {
            throw std::system_error(std::make_error_code(std::errc::io_error),
                                    "icv: cannot write output");
        }
    }

    icv_t cd_ = ICV_OPEN_FAILED;
    std::size_t unit_ = 1;
    std::string held_;
    std::uint64_t offset_ = 0;
    std::uint64_t non_identical_ = 0;
    std::unique_ptr<char[]> scratch_;
    // As the conversion was opened: a cut last character is written through them.
    std::string to_;
    std::string from_;
    std::string module_dir_;
};

} // namespace icv

#endif // ICV_CONVERTER_HPP
