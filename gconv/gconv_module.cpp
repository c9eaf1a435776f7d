// The glibc gconv module BIG5-ICV: gconv_init, gconv and gconv_end. A step
// is shared by every descriptor and thread that glibc opens on it, so its
// data (step_config) is read-only once gconv_init has made it.
#include "next_step.h"
#include "step_config.h"
#include "step_convert.h"

#include <cstring>
#include <gconv.h>

extern "C" {
__attribute__((visibility("default"))) int gconv_init(__gconv_step *step);
__attribute__((visibility("default"))) void gconv_end(__gconv_step *step);
__attribute__((visibility("default"))) int gconv(__gconv_step *step, __gconv_step_data *data,
                                                 const unsigned char **inptrp,
                                                 const unsigned char *inend,
                                                 unsigned char **outbufstart, size_t *irreversible,
                                                 int do_flush, int consume_incomplete);
}

namespace {

int finish_call(const step_call &call, bool dropped, int status) {
    // glibc's //IGNORE: the call converts what it can, then reports that it
    // dropped something as illegal input.
    if (call.ignore && dropped && status == __GCONV_EMPTY_INPUT) {
        return __GCONV_ILLEGAL_INPUT;
    }
    return status;
}

// The next step's function, or null when it cannot be called soundly.
__gconv_fct next_function(const __gconv_step *step, const step_config &config) {
    return next_step_function(step + 1, config.pointer_guard_known, config.pointer_guard);
}

// This step is not the last: it converts into its own buffer and hands each
// filled buffer to the next step. Where the next step stops early, the input
// is converted again up to what the next step took, from the state held
// before, which is exact because nothing else is kept between characters;
// where it took part of a character's values, the rest is held.
int convert_not_last(const step_call &call, __gconv_step *step, __gconv_step_data *data,
                     const unsigned char **inptrp, const unsigned char *inend, size_t *irreversible,
                     int consume_incomplete) {
    const __gconv_fct next = next_function(step, *call.config);
    if (next == nullptr) {
        return __GCONV_ILLEGAL_DESCRIPTOR;
    }
    unsigned char *const start = data->__outbuf;
    bool dropped = false;
    for (;;) {
        const unsigned char *const in_start = *inptrp;
        const mbstate_t held_before = *call.held;
        unsigned char *out = start;
        size_t counted = 0;
        const int status =
            step_convert(call, inptrp, inend, &out, data->__outbufend, &counted, &dropped);
        if (out == start) {
            *irreversible += counted;
            return finish_call(call, dropped, status);
        }
        const unsigned char *taken = start;
        const int next_status =
            next(step + 1, data + 1, &taken, out, nullptr, irreversible, 0, consume_incomplete);
        if (next_status != __GCONV_EMPTY_INPUT) {
            if (taken != out) {
                *inptrp = in_start;
                *call.held = held_before;
                unsigned char *redo = start;
                counted = 0;
                step_convert(call, inptrp, inend, &redo, const_cast<unsigned char *>(taken),
                             &counted, &dropped);
                if (redo != taken) {
                    step_hold_rest_of_char(call, inptrp, inend, static_cast<size_t>(taken - redo),
                                           &counted, &dropped);
                }
            }
            *irreversible += counted;
            return next_status;
        }
        *irreversible += counted;
        if (status != __GCONV_FULL_OUTPUT) {
            return finish_call(call, dropped, status);
        }
    }
}

// The flushing call: what is held is written, into this step's own buffer
// when it is not the last, handed to the next step, and held again as far as
// that did not take it.
int write_held(const step_call &call, __gconv_step *step, __gconv_step_data *data,
               unsigned char **outbufstart, size_t *irreversible, int consume_incomplete) {
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;
    if (last || outbufstart != nullptr) {
        unsigned char **out = outbufstart != nullptr ? outbufstart : &data->__outbuf;
        return step_write_held(call, out, data->__outbufend);
    }
    const __gconv_fct next = next_function(step, *call.config);
    if (next == nullptr) {
        return __GCONV_ILLEGAL_DESCRIPTOR;
    }
    const mbstate_t before = *call.held;
    unsigned char *const start = data->__outbuf;
    unsigned char *out = start;
    int status = step_write_held(call, &out, data->__outbufend);
    const unsigned char *taken = start;
    const int next_status =
        next(step + 1, data + 1, &taken, out, nullptr, irreversible, 0, consume_incomplete);
    if (next_status != __GCONV_EMPTY_INPUT) {
        step_hold_untaken(call, before, static_cast<size_t>(taken - start));
        status = next_status;
    }
    return status;
}

} // namespace

int gconv_init(__gconv_step *step) {
    step_config *config = step_config_open(step->__from_name, step->__to_name);
    if (config == nullptr) {
        return __GCONV_NOCONV;
    }
    config->pointer_guard_known =
        learn_pointer_guard(step, gconv, gconv_init, gconv_end, &config->pointer_guard);
    step->__data = config;
    step->__min_needed_from = config->min_bytes_from;
    step->__max_needed_from = config->max_bytes_from;
    step->__min_needed_to = 1;
    step->__max_needed_to = config->max_bytes_per_char;
    // A reading step that restores escapes holds one cut between calls, and
    // a step that writes BIG5-HKSCS a letter that may begin a sequence.
    step->__stateful = step_is_stateful(*config) ? 1 : 0;
    return __GCONV_OK;
}

void gconv_end(__gconv_step *step) {
    step_config_close(static_cast<step_config *>(step->__data));
    step->__data = nullptr;
}

int gconv(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
          const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
          int do_flush, int consume_incomplete) {
    const auto *config = static_cast<const step_config *>(step->__data);
    if (config == nullptr) {
        return __GCONV_ILLEGAL_DESCRIPTOR;
    }
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;
    const step_call call{config, step_conv_flags(*config, data->__flags),
                         (data->__flags & __GCONV_IGNORE_ERRORS) != 0, data->__statep};
    if (do_flush) {
        // A flush with output (1) writes what is held; a reset without (2)
        // drops it. Both pass on down the chain.
        if (do_flush == 1 && step_holds(call)) {
            const int status =
                write_held(call, step, data, outbufstart, irreversible, consume_incomplete);
            if (status != __GCONV_EMPTY_INPUT) {
                return status;
            }
        }
        memset(data->__statep, 0, sizeof *data->__statep);
        if (last || outbufstart != nullptr) {
            return __GCONV_EMPTY_INPUT;
        }
        const __gconv_fct next = next_function(step, *config);
        if (next == nullptr) {
            return __GCONV_ILLEGAL_DESCRIPTOR;
        }
        return next(step + 1, data + 1, nullptr, nullptr, nullptr, irreversible, do_flush,
                    consume_incomplete);
    }
    size_t own_count = 0;
    size_t *count = irreversible != nullptr ? irreversible : &own_count;
    ++data->__invocation_counter;
    if (outbufstart != nullptr || last) {
        unsigned char **out = outbufstart != nullptr ? outbufstart : &data->__outbuf;
        bool dropped = false;
        const int status =
            step_convert(call, inptrp, inend, out, data->__outbufend, count, &dropped);
        return finish_call(call, dropped, status);
    }
    return convert_not_last(call, step, data, inptrp, inend, count, consume_incomplete);
}
