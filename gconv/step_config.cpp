// The module's steps, found by the charset names glibc gives them.
#include "step_config.h"

#include "BIG5-HKSCS.h"
#include "CP950.h"
#include "engine_internal.h"
#include "icv/engine.h"
#include "internal_ucs4.h"
#include "translit_plugin.h"

#include <cstdlib>
#include <cstring>
#include <gconv.h>

namespace {

// The charset names of this module and the behaviour each one selects.
struct charset_name {
    const char *name;
    const encoding_desc *written; // the charset as it is written
    const encoding_desc *read;    // and as it is read
    int32_t writing_flags;        // when the charset is written under this name
    int32_t reading_flags;        // when the charset is read under this name
    // It has characters beyond the BMP (read into glibc's internal form
    // only) and letter and mark sequences of one code.
    bool hkscs;
};

constexpr int32_t NI_WRITE = CONV_NON_ID_REPLACE_HEX;
constexpr int32_t NI_READ = CONV_NON_ID_RESTORE_HEX;
constexpr int32_t IL_WRITE = CONV_ILLEGAL_REPLACE_HEX;
constexpr int32_t IL_READ = CONV_ILLEGAL_RESTORE_HEX;

// BIG5, CP950 (Windows code page 950, BIG5 with its extensions) and
// BIG5-HKSCS (the WHATWG big5 encoding, with the Hong Kong characters), each
// with its four names.
const charset_name CHARSETS[] = {
    {"BIG5-ICV//", &big5_desc, &big5_decode_desc, 0, 0, false},
    {"BIG5-ICV-NIHEX//", &big5_desc, &big5_decode_desc, NI_WRITE, NI_READ, false},
    {"BIG5-ICV-ILHEX//", &big5_desc, &big5_decode_desc, IL_WRITE, IL_READ, false},
    {"BIG5-ICV-HEX//", &big5_desc, &big5_decode_desc, NI_WRITE | IL_WRITE, NI_READ | IL_READ,
     false},
    {"CP950-ICV//", &cp950_desc, &cp950_desc, 0, 0, false},
    {"CP950-ICV-NIHEX//", &cp950_desc, &cp950_desc, NI_WRITE, NI_READ, false},
    {"CP950-ICV-ILHEX//", &cp950_desc, &cp950_desc, IL_WRITE, IL_READ, false},
    {"CP950-ICV-HEX//", &cp950_desc, &cp950_desc, NI_WRITE | IL_WRITE, NI_READ | IL_READ, false},
    {"BIG5-HKSCS-ICV//", &big5hkscs_desc, &big5hkscs_desc, 0, 0, true},
    {"BIG5-HKSCS-ICV-NIHEX//", &big5hkscs_desc, &big5hkscs_desc, NI_WRITE, NI_READ, true},
    {"BIG5-HKSCS-ICV-ILHEX//", &big5hkscs_desc, &big5hkscs_desc, IL_WRITE, IL_READ, true},
    {"BIG5-HKSCS-ICV-HEX//", &big5hkscs_desc, &big5hkscs_desc, NI_WRITE | IL_WRITE,
     NI_READ | IL_READ, true},
};

// The Unicode forms glibc chains into a step of the module. Only INTERNAL
// is written from: glibc gives //TRANSLIT to no step that reads anything
// else. Reading writes INTERNAL, or UCS-2BE (glibc's UNICODEBIG) directly.
struct unicode_form {
    const char *name;
    const encoding_desc *desc;
    int unit;      // bytes of one character
    bool writable; // the charset may be written from it
};

const unicode_form FORMS[] = {
    {"INTERNAL", &internal_ucs4_desc, 4, true},
    {"UNICODEBIG//", &ucs2be_desc, 2, false},
};

// Bytes of the shortest and longest character of the BIG5 family.
constexpr int BIG5_MIN_BYTES = 1;
constexpr int BIG5_MAX_BYTES = 2;
// A letter and a mark that BIG5-HKSCS writes as one code are two values of
// glibc's internal form, and one such code is read as two.
constexpr int SEQUENCE_VALUES = 2;

// Most bytes one character read can become: four escapes (the UTF-16BE
// bytes of a character beyond the BMP) of six bytes each.
constexpr int MAX_BIG5_BYTES_PER_CHAR = 4 * GENERIC_HEX_ESCAPE_LEN;

const charset_name *find_charset(const char *name) {
    for (const charset_name &charset : CHARSETS) {
        if (strcmp(charset.name, name) == 0) {
            return &charset;
        }
    }
    return nullptr;
}

const unicode_form *find_form(const char *name) {
    for (const unicode_form &form : FORMS) {
        if (strcmp(form.name, name) == 0) {
            return &form;
        }
    }
    return nullptr;
}

} // namespace

namespace {

step_config *new_config() {
    return static_cast<step_config *>(calloc(1, sizeof(step_config)));
}

// The charset written from a Unicode form, with the plug-in for //TRANSLIT.
step_config *writing_config(const unicode_form &from, const charset_name &to) {
    step_config *config = new_config();
    if (config == nullptr) {
        return nullptr;
    }
    config->from = from.desc;
    config->min_bytes_from = from.unit;
    config->max_bytes_from = to.hkscs ? SEQUENCE_VALUES * from.unit : from.unit;
    config->to = to.written;
    config->name_flags = to.writing_flags;
    config->max_bytes_per_char = MAX_BIG5_BYTES_PER_CHAR;
    config->joins_sequences = to.hkscs;
    // The module's shared plug-in; a missing one, or one without the entry,
    // only leaves transliteration unavailable: "?" is written instead.
    translit_plugin_acquire(&config->plugin_ref);
    config->translit_fn = config->plugin_ref.translit_fn;
    return config;
}

// The charset read into a Unicode form, escapes restored as the name says.
step_config *reading_config(const charset_name &from, const unicode_form &to) {
    step_config *config = new_config();
    if (config == nullptr) {
        return nullptr;
    }
    config->from = from.read;
    config->min_bytes_from = BIG5_MIN_BYTES;
    config->max_bytes_from = BIG5_MAX_BYTES;
    config->to = to.desc;
    // A restored escape is one raw byte of UCS-2BE (UTF-16BE) text: the
    // engine writes it into UCS-2BE as it is, and the step assembles whole
    // characters of such bytes for INTERNAL's 4-byte units.
    if (to.desc == &ucs2be_desc) {
        config->name_flags = from.reading_flags;
    } else {
        config->internal_restore_flags = from.reading_flags;
    }
    config->max_bytes_per_char = from.hkscs ? SEQUENCE_VALUES * to.unit : to.unit;
    config->held_unit = to.unit;
    return config;
}

} // namespace

step_config *step_config_open(const char *from_name, const char *to_name) {
    const unicode_form *form = find_form(from_name);
    const charset_name *charset = find_charset(to_name);
    if (form != nullptr && charset != nullptr && form->writable) {
        return writing_config(*form, *charset);
    }
    charset = find_charset(from_name);
    form = find_form(to_name);
    // UCS-2BE has no place for the characters beyond the BMP that
    // BIG5-HKSCS has: it is read into glibc's internal form only.
    if (charset != nullptr && form != nullptr && !(charset->hkscs && form->unit != INTERNAL_UNIT)) {
        return reading_config(*charset, *form);
    }
    return nullptr;
}

void step_config_close(step_config *config) {
    if (config == nullptr) {
        return;
    }
    translit_plugin_release(&config->plugin_ref);
    free(config);
}

int32_t step_conv_flags(const step_config &config, int gconv_flags) {
    int32_t flags = config.name_flags;
    const bool translit = (gconv_flags & __GCONV_TRANSLIT) != 0;
    if (translit) {
        flags |= CONV_NON_ID_TRANSLIT;
    }
    if (gconv_flags & __GCONV_IGNORE_ERRORS) {
        // The step itself drops illegal input, so that it knows to report it.
        flags &= ~(CONV_ILLEGAL_SUBST | CONV_ILLEGAL_REPLACE_HEX);
        // Transliteration, then "?", comes before dropping, as in glibc.
        if (!translit) {
            flags |= CONV_NON_ID_DISCARD;
        }
    }
    return flags;
}
