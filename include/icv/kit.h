// The kit of a pair module: the one header a pair author includes.
//
// A pair is its source's reader, its target's writer and, optionally, a bulk
// path. Declared in CMake on two codecs, a pair is one line,
//
//     icv_pair(UCS-2BE ISO-8859-1)        # cmake/icvKit.cmake
//
// which makes the module UCS-2BE%ISO-8859-1.so and its entry points; a
// single-byte charset's codec is its table and one line too
// (icv_single_byte_codec, icv/single_byte.h). In C++ the same pair is
//
//     using ucs2be_latin1 = icv::pair<ucs2be_reader, latin1_writer>;
//     ICV_PAIR_MODULE(ucs2be_latin1)
//
// icv::pair compiles the engine's conversion loop with the two codecs'
// operations inlined; ICV_PAIR_MODULE makes the module's entry points
// (_icv_open, _icv_open_attr, _icv_iconv, _icv_close, _icv_iconvctl,
// _icv_iconvstr, _lib_version and the engine's _generic_iconv_open,
// _generic_iconv, _generic_iconv_close) on that pair. Every flag, control
// request, escape, the plug-in and the one-shot conversion are the engine's:
// a pair holds no policy code. Write ICV_PAIR_MODULE once per shared object,
// at namespace scope.
//
// An inc ("internal character") is a codec's own number for one character
// of its charset, what its reader delivers and its writer writes: a
// single-byte charset's byte, a two-byte code as lead << 8 | trail, a
// Unicode form's code point. The engine carries incs between the codecs
// and goes through UCS-4 (to_ucs4, to_target) between the two charsets.
//
// A Reader provides
//     static constexpr const encoding_desc *desc;      // the source's descriptor
//     static void save_source(conv_state *st);         // checkpoint of from_enc_udata
//     static void restore_source(conv_state *st);      // (no_source_checkpoints: none)
//     static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft,
//                        uint32_t *inc);               // as the descriptor's read_char
//     static int to_ucs4(conv_state *st, uint32_t *ucs4, uint32_t *ucs4_len,
//                        uint32_t inc);                // as its inc_to_ucs4
// A reader that must see what follows a character before it decides may hold
// characters from one call to the next in the state's compose_buf (as
// composition does; the pair's loop never runs with a composition table). It
// then takes a fifth argument, `uint32_t *buffered`, in which it counts the
// held characters that the inc it delivers was made of, reading no input for
// them; the loop drops them from compose_buf once that inc is written, and a
// flushing reset writes those still held as characters of their own.
// and a Writer
//     static constexpr const encoding_desc *desc;      // the target's descriptor
//     static int to_target(conv_state *st, uint32_t *stage, const uint32_t *ucs4,
//                          uint32_t ucs4_len);         // as its ucs4_to_inc
//     static bool output(conv_state *st, const uint32_t *run, uint32_t run_len,
//                        char **outbuf, size_t *outbytesleft);
//                                                      // the run all or nothing;
//                                                      // generic_loop::write_run
//                                                      // over the output_char
// each exactly what its descriptor's operations do, so that the compiled loop
// and the descriptor path convert alike. A Bulk provides
//     static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
//                     size_t *outbytesleft);
// which converts as many plain characters as it can at once and stops before
// anything that needs the full step (see icv/engine_loop.h). icv::run_bulk
// is its frame, and lacking_policy_of says what it may do with a character
// the target lacks (icv/inline_codecs.h).
#ifndef ICV_KIT_H
#define ICV_KIT_H

#include "icv/engine.h"
#include "icv/engine_loop.h"
#include "icv/inline_codecs.h"

namespace icv {

// The bulk path of a pair that has none: every character takes the full step.
struct no_bulk {
    static void run(conv_state *, char **, size_t *, char **, size_t *) {}
};

template <class Reader, class Writer, class Bulk = no_bulk> struct pair {
    // The loop's codecs policy (icv/engine_loop.h) made of the two codecs.
    struct codecs {
        static constexpr bool any_state = false;

        static void save_source(conv_state *st) { Reader::save_source(st); }
        static void restore_source(conv_state *st) { Reader::restore_source(st); }

        static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft,
                           uint32_t *inc, uint32_t *buffered) {
            if constexpr (requires { Reader::read(st, in, inbytesleft, inc, buffered); }) {
                return Reader::read(st, in, inbytesleft, inc, buffered);
            } else {
                return Reader::read(st, in, inbytesleft, inc);
            }
        }

        static int to_ucs4(conv_state *st, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
            return Reader::to_ucs4(st, ucs4, ucs4_len, inc);
        }

        static int to_target(conv_state *st, uint32_t *stage, const uint32_t *ucs4,
                             uint32_t ucs4_len) {
            return Writer::to_target(st, stage, ucs4, ucs4_len);
        }

        static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                           size_t *outbytesleft) {
            return Writer::output(st, run, run_len, outbuf, outbytesleft);
        }

        static void bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft) {
            Bulk::run(st, inbuf, inbytesleft, outbuf, outbytesleft);
        }
    };

    // The pair's compiled loop: the engine uses it for every state of this
    // pair that has nothing else switched on.
    static constexpr generic_pair_loop loop = {Reader::desc, Writer::desc,
                                               &generic_loop::generic_convert<codecs>};
};

} // namespace icv

// The module entry points of a pair: a type with a static `loop` (an
// icv::pair, or anything that stands in for one). icv/icv_types.h declares
// them with default visibility; the module's version script exports them.
#define ICV_PAIR_MODULE(PAIR)                                                                      \
    extern "C" {                                                                                   \
    const int _lib_version = 1;                                                                    \
    void *_icv_open(void) {                                                                        \
        return generic_open_pair(PAIR::loop.from, PAIR::loop.to);                                  \
    }                                                                                              \
    void *_icv_open_attr(int flags, void *) {                                                      \
        return generic_open_attr(PAIR::loop, flags);                                               \
    }                                                                                              \
    size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,                  \
                      size_t *outbytesleft) {                                                      \
        /* The pair's own loop called by name: a short call takes no detour. */                    \
        if (generic_module_direct(PAIR::loop, cd, inbuf)) {                                        \
            return PAIR::loop.convert(static_cast<conv_state *>(cd), inbuf, inbytesleft, outbuf,   \
                                      outbytesleft);                                               \
        }                                                                                          \
        return generic_module_iconv(PAIR::loop, cd, inbuf, inbytesleft, outbuf, outbytesleft);     \
    }                                                                                              \
    void _icv_close(void *cd) {                                                                    \
        generic_module_close(cd);                                                                  \
    }                                                                                              \
    int _icv_iconvctl(void *cd, int request, void *arg) {                                          \
        return generic_module_iconvctl(cd, request, arg);                                          \
    }                                                                                              \
    size_t _icv_iconvstr(char *in_str, size_t *in_len, char *out_str, size_t *out_len,             \
                         int str_flags) {                                                          \
        return generic_module_iconvstr(PAIR::loop, in_str, in_len, out_str, out_len, str_flags);   \
    }                                                                                              \
    int _generic_iconv_open(conv_state *st) {                                                      \
        return generic_state_open(st);                                                             \
    }                                                                                              \
    void _generic_iconv_close(conv_state *st) {                                                    \
        generic_state_close(st);                                                                   \
    }                                                                                              \
    size_t _generic_iconv(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,        \
                          size_t *outbytesleft) {                                                  \
        return generic_module_iconv(PAIR::loop, st, inbuf, inbytesleft, outbuf, outbytesleft);     \
    }                                                                                              \
    }

#endif
