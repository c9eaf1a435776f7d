// icv_utf8_bench: the UTF-8 pairs' compiled loops (UTF-8 -> BIG5 and
// BIG5 -> UTF-8, on the linked engine) side by side with glibc iconv, ICU's
// ucnv_convertEx and memcpy, on the benchmark's real, CJK, ASCII and
// 5%-lacking texts encoded as UTF-8 (and those encoded as BIG5 by the loop).
// Each row also times UCS-2BE -> BIG5 on the same characters, for the
// characters a second both forward loops convert. Every peer's output is
// compared with the loop's before anything is timed; the figures are medians
// of samples taken in turns.
#include "UTF-8.h"
#include "inputs.h"
#include "kernels/bulk_kernel.h"
#include "pairs.h"
#include "peers.h"
#include "piece_runs.h"
#include "timing.h"

#include "BIG5_exports.h"
#include "icv/engine.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The three directions that main times through engine_runner, which passes this list to
// generic_iconv_with on each call.
const generic_pair_loop *const bench_loops[] = {&utf8_big5::loop, &big5_utf8::loop,
                                                &ucs2be_big5::loop};
const generic_pair_list bench_pairs = {bench_loops, std::size(bench_loops)};

} // namespace

namespace {

using namespace bench;

constexpr size_t KIB = 1024;
constexpr size_t MIB = 1024 * KIB;
constexpr size_t PIECE = 4 * KIB;
constexpr size_t FAILED = static_cast<size_t>(-1);

// The output size that every runner counts on. The convert functions get no size with `out` and
// work it out from the input with this function, so each caller must allocate at least this much.
// A two-byte BIG5 character grows to at most three bytes of UTF-8, well within the factor of 3.
size_t room_for(const std::string &in) {
    return in.size() * 3 + 64;
}

// A compiled loop of the linked engine, on a state of its two descriptors.
runner engine_runner(const char *name, const encoding_desc *from, const encoding_desc *to) {
    auto st = std::make_shared<conv_state>();
    // Both descriptors must be in place before the open, which gets nothing but the state.
    st->from_enc = from;
    st->to_enc = to;
    if (_generic_iconv_open(st.get()) != 1) {
        fatal("_generic_iconv_open failed");
    }
    // `keep` shares ownership of the state while the lambda holds a bare pointer to it. Copies of
    // the runner share this one state, so they must not convert at the same time.
    runner r{name, {}, std::shared_ptr<void>(st, st.get())};
    r.convert = [p = st.get()](const std::string &in, size_t piece, char *out) {
        char *o = out;
        size_t room = room_for(in);
        for_each_window(in, piece, [&](size_t pos, size_t end, bool last) {
            char *i = const_cast<char *>(in.data() + pos);
            size_t left = end - pos;
            // EINVAL means that the window ends inside a character, which is expected until the
            // last window. With three-byte characters and 4096-byte pieces, 1365 characters fit
            // and one byte is left, so the step returns 4095 and the next window is 4095 to 8192.
            // At the end of the text nothing can complete the character, so it is fatal there.
            if (generic_iconv_with(bench_pairs, p, &i, &left, &o, &room) == FAILED &&
                (errno != EINVAL || last)) {
                fatal(std::string("conversion: ") + strerror(errno));
            }
            return end - left;
        });
        return static_cast<size_t>(o - out);
    };
    return r;
}

// The length of the UTF-8 character a byte begins (1 for a byte that begins none).
size_t utf8_length(unsigned char b) {
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// glibc iconv. A character it stops at with EILSEQ is written as "?" and
// skipped, as the loop's default does.
runner glibc_runner(const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        fatal(std::string("glibc iconv_open(") + to + ", " + from + "): " + strerror(errno));
    }
    // Decides how far to skip after a failure: a whole character in UTF-8, a single byte in BIG5.
    const bool from_utf8 = strcmp(from, "UTF-8") == 0;
    // The deleter closes the descriptor when the last copy of the runner goes.
    runner r{std::string("glibc ") + from + "->" + to,
             {},
             {cd, [](void *p) { iconv_close(static_cast<iconv_t>(p)); }}};
    r.convert = [cd, from_utf8](const std::string &in, size_t piece, char *out) {
        char *o = out;
        size_t room = room_for(in);
        for_each_window(in, piece, [&](size_t pos, size_t end, bool last) {
            char *p = const_cast<char *>(in.data() + pos);
            size_t left = end - pos;
            // iconv stops at each character it cannot convert, with p on its first byte, so the
            // loop substitutes it and calls again for the rest of the window.
            while (left != 0 && iconv(cd, &p, &left, &o, &room) == FAILED) {
                // The cut character stays unconsumed and comes back at the head of the next
                // window.
                if (errno == EINVAL && !last) {
                    break;
                }
                // EINVAL gets past this test only in the last window, where the cut character is
                // replaced like an unconvertible one. Others, such as E2BIG for a full buffer, end
                // the program.
                if (errno != EILSEQ && errno != EINVAL) {
                    fatal(std::string("glibc iconv: ") + strerror(errno));
                }
                // Skipping the whole character gives one "?" for it: C3 A9 is skipped as two
                // bytes, where a skip of one would stop again at A9 and write a second "?". The
                // minimum keeps the skip inside the window when the character is cut short.
                const size_t skip =
                    from_utf8 ? std::min(left, utf8_length(static_cast<unsigned char>(*p))) : 1;
                *o++ = '?';
                // iconv did not write this byte, so o and room have to be moved by hand to stay in
                // step.
                --room;
                p += skip;
                left -= skip;
            }
            return end - left;
        });
        return static_cast<size_t>(o - out);
    };
    return r;
}

// ICU: ucnv_convertEx between two converters through a pivot buffer, "?"
// as the substitute.
runner icu_runner(const char *from, const char *to) {
    auto pair = std::make_shared<icu_pair>(from, to);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setSubstChars(pair->to, "?", 1, &err);
    runner r{std::string("ICU ") + from + "->" + to, {}, pair};
    r.convert = [p = pair.get()](const std::string &in, size_t piece, char *out) {
        char *o = out;
        const char *pos = in.data();
        const char *const end = in.data() + in.size();
        // Does without for_each_window, because ICU consumes the bytes of a cut character and
        // holds them in the converter until the next chunk.
        do {
            const char *chunk_end = piece == 0 ? end : std::min(end, pos + piece);
            UErrorCode e = U_ZERO_ERROR;
            // The reset flag is set while pos is at the start of the text, which clears both
            // converters and the pivot of the text before; the flush flag is set on the last
            // chunk, so that nothing stays in the pivot. The pivot pointers live in the pair
            // because units may wait there between calls.
            ucnv_convertEx(p->to, p->from, &o, out + room_for(in), &pos, chunk_end, p->pivot,
                           &p->pivot_source, &p->pivot_target, p->pivot + icu_pair::PIVOT_UCHARS,
                           pos == in.data(), chunk_end == end, &e);
            if (U_FAILURE(e)) {
                fatal(std::string("ucnv_convertEx: ") + u_errorName(e));
            }
        } while (pos != end);
        return static_cast<size_t>(o - out);
    };
    return r;
}

runner memcpy_runner() {
    runner r{"memcpy", {}, {}};
    r.convert = [](const std::string &in, size_t piece, char *out) {
        // An empty text gives a step of 0, but the loop is then not entered.
        const size_t step = piece == 0 ? in.size() : piece;
        for (size_t pos = 0; pos < in.size(); pos += step) {
            memcpy(out + pos, in.data() + pos, std::min(step, in.size() - pos));
        }
        return in.size();
    };
    return r;
}

// The benchmark's text of a kind as UTF-8 of at most `bytes` bytes, and the
// same characters as UCS-2BE.
struct texts {
    // make_texts fills utf8 and ucs2 with the same `chars` characters; big5 stays empty until main
    // encodes utf8 into it.
    std::string utf8, ucs2, big5;
    size_t chars = 0;
};

texts make_texts(input_kind kind, const text_source &source, size_t bytes) {
    // Asks for `bytes` characters of two bytes each. A character takes at least one byte of UTF-8,
    // so this is enough even for pure ASCII; for Chinese text the loop stops early.
    const std::string ucs2 = make_input(kind, source, 2 * bytes);
    texts t;
    for (size_t i = 0; i + 1 < ucs2.size(); i += 2) {
        // Without the casts, a byte of 0x80 or more would be sign-extended where char is signed
        // and spoil the other half of the unit.
        const uint32_t unit =
            static_cast<unsigned char>(ucs2[i]) << 8 | static_cast<unsigned char>(ucs2[i + 1]);
        std::string mb;
        if (unit < 0x80) {
            mb += static_cast<char>(unit);
        } else if (unit < 0x800) {
            mb += static_cast<char>(0xC0 | unit >> 6);
            mb += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            // A 16-bit unit needs three bytes at most: 0x4E2D gives E4 from its top 4 bits, B8
            // from the middle 6 and AD from the low 6.
            mb += static_cast<char>(0xE0 | unit >> 12);
            mb += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            mb += static_cast<char>(0x80 | (unit & 0x3F));
        }
        // Stops before a character that would not fit whole, so no text ends in a cut character
        // and all counts agree. With three-byte characters, 4 MiB holds 1,398,101 of them and
        // leaves one byte unused.
        if (t.utf8.size() + mb.size() > bytes) {
            break;
        }
        t.utf8 += mb;
        t.ucs2.append(ucs2, i, 2);
        ++t.chars;
    }
    return t;
}

struct options {
    timing_options timing;
    std::string catalog_dir = default_catalog_dir;
    // Passed to kernel_limit; main reports the kernel of the level which that call returns.
    kernel_level kernel = kernel_level::avx512;
};

options parse_options(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        // An argument without "=" has an empty value, so a bare --rounds counts as 0 and is raised
        // to 1.
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (key == "--rounds") {
            o.timing.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (key == "--min-sample-ms") {
            o.timing.min_sample_seconds = std::max(0, std::atoi(value.c_str())) / 1000.0;
        } else if (key == "--catalogs") {
            o.catalog_dir = value;
        } else if (key == "--kernel" &&
                   (value == "sse2" || value == "avx2" || value == "avx512vbmi2")) {
            o.kernel = value == "sse2"   ? kernel_level::sse2
                       : value == "avx2" ? kernel_level::avx2
                                         : kernel_level::avx512;
        } else {
            printf("usage: icv_utf8_bench [--rounds=N] [--min-sample-ms=MS] [--catalogs=DIR]\n"
                   "                      [--kernel=sse2|avx2|avx512vbmi2]\n");
            // An unknown option or kernel name also ends here, with status 2.
            exit(key == "--help" ? 0 : 2);
        }
    }
    return o;
}

// Times the runners on one input side by side and prints a row: the first
// runner's MB/s of input and million characters a second, then each other
// runner's MB/s with the first one's speed over it in brackets.
std::vector<job_timing> time_row(const std::vector<runner> &runners, const std::string &in,
                                 size_t piece, const options &opt, const char *what) {
    // One buffer for each runner, all allocated before the jobs take references to them.
    std::vector<std::vector<char>> bufs(runners.size(), std::vector<char>(room_for(in)));
    std::vector<std::string> outputs;
    std::vector<std::function<void()>> jobs;
    for (size_t i = 0; i < runners.size(); ++i) {
        // An untimed run first, whose output is copied for the comparison before the timed runs
        // write to the buffer again.
        const size_t n = runners[i].convert(in, piece, bufs[i].data());
        outputs.emplace_back(bufs[i].data(), n);
        // i is captured by value because it changes and ends with the loop; the rest can be
        // references, since the jobs run before this function returns.
        jobs.push_back([&, i] { runners[i].convert(in, piece, bufs[i].data()); });
    }
    // Leaves out the first runner, which is the reference, and the last, which is memcpy and
    // returns the input itself. A list of one, as for UCS-2BE, compares nothing. A difference is
    // reported on stderr and the timing still goes on.
    for (size_t i = 1; i + 1 < runners.size(); ++i) {
        if (outputs[i] != outputs[0]) {
            fprintf(stderr, "%s: %s differs from the loop (%zu bytes against %zu)\n", what,
                    runners[i].name.c_str(), outputs[i].size(), outputs[0].size());
        }
    }
    // main reads the result by the runners' index, with the loop at 0.
    return time_alternating(jobs, opt.timing);
}

} // namespace

int main(int argc, char **argv) {
    const options opt = parse_options(argc, argv);
    // Called before the first conversion, so one limit holds for all rows.
    const kernel_level level = kernel_limit(opt.kernel);
    const text_source source = load_text_source(opt.catalog_dir);
    printf("text:     %s\npeers:    %s\nkernel:   %s\n", source.description.c_str(),
           peer_versions().c_str(), kernel_of(level).name);
    printf("MB/s counts 10^6 input bytes a second, Mch/s 10^6 characters; in brackets the "
           "loop's speed over the peer's. UCS-2BE->BIG5 converts the same characters; its "
           "column gives the UTF-8 loop's characters a second over its own.\n\n");
    printf("| direction | input | calls | loop MB/s | Mch/s | glibc | ICU | memcpy | "
           "UCS-2BE->BIG5 Mch/s |\n|---|---|---|--:|--:|--:|--:|--:|--:|\n");

    const input_kind kinds[] = {input_kind::real, input_kind::cjk, input_kind::ascii,
                                input_kind::lacking};
    for (input_kind kind : kinds) {
        texts t = make_texts(kind, source, 4 * MIB);
        runner encode = engine_runner("UTF-8->BIG5", &utf8_desc, &big5_desc);
        {
            std::vector<char> buf(room_for(t.utf8));
            // The decoders' input is the loop's own output. A character that BIG5 lacks is already
            // a "?" in it, so the reverse rows of the lacking text have nothing to substitute for
            // it. One character comes out for each one in, so t.chars counts for both directions.
            t.big5.assign(buf.data(), encode.convert(t.utf8, 0, buf.data()));
        }
        for (bool forward : {true, false}) {
            std::vector<runner> runners;
            if (forward) {
                // The order matters: time_row compares with the first runner and skips the last,
                // and the table's columns follow it.
                runners = {encode, glibc_runner("BIG5", "UTF-8"), icu_runner("utf-8", "big5"),
                           memcpy_runner()};
            } else {
                runners = {engine_runner("BIG5->UTF-8", &big5_decode_desc, &utf8_desc),
                           glibc_runner("UTF-8", "BIG5"), icu_runner("big5", "utf-8"),
                           memcpy_runner()};
            }
            const std::string &in = forward ? t.utf8 : t.big5;
            for (size_t piece : {size_t{0}, PIECE}) {
                const char *calls = piece == 0 ? "1 call" : "4 KiB pieces";
                const std::vector<job_timing> times =
                    time_row(runners, in, piece, opt, kind_name(kind));
                const double mb = static_cast<double>(in.size()) / 1e6;
                const double speed = mb / times[0].median;
                // Characters of the text over the loop's median time: 1,398,101 characters in 2 ms
                // make 699.1 Mch/s.
                const double mchars = static_cast<double>(t.chars) / 1e6 / times[0].median;
                printf("| %s | %s | %s | %.1f | %.1f |", forward ? "UTF-8->BIG5" : "BIG5->UTF-8",
                       kind_name(kind), calls, speed, mchars);
                for (size_t i = 1; i < runners.size(); ++i) {
                    const double peer = mb / times[i].median;
                    // Above 1 the loop is faster than the peer.
                    printf(" %.1f (×%.2f) |", peer, speed / peer);
                }
                if (forward) {
                    // Timed in a call of its own, not in turns with the peers. The comparison is
                    // in characters because the two inputs differ in bytes for the same text, and
                    // a 4 KiB piece holds 2048 characters of UCS-2BE but about 1365 three-byte
                    // ones of UTF-8.
                    const std::vector<runner> ucs2 = {
                        engine_runner("UCS-2BE->BIG5", &ucs2be_desc, &big5_desc)};
                    const std::vector<job_timing> u = time_row(ucs2, t.ucs2, piece, opt, "ucs2");
                    const double ucs2_mchars = static_cast<double>(t.chars) / 1e6 / u[0].median;
                    printf(" %.1f (×%.2f) |", ucs2_mchars, mchars / ucs2_mchars);
                } else {
                    // Fills the last column, so that the reverse rows have as many cells as the
                    // heading.
                    printf(" – |");
                }
                printf("\n");
                // Shows each row as soon as it is measured, even when the output goes to a pipe or
                // a file and is fully buffered.
                fflush(stdout);
            }
        }
    }
    return 0;
}
