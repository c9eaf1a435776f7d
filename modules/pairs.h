// Every pair module of the tree as a type (modules/pairs.cmake declares
// them): module_pair<Reader, Writer> is the pair that the module of the
// reader's and the writer's codecs runs, with the reader the target needs
// and the pair's bulk path, if it has one. The tests, the benchmarks and the
// gconv module reach each pair's compiled loop here: ucs2be_big5::loop.
#ifndef MODULES_PAIRS_H
#define MODULES_PAIRS_H

#include "BIG5-HKSCS.h"
#include "BIG5.h"
#include "BIG5_decode.h"
#include "CP950.h"
#include "UCS-2.h"
#include "UCS-LE.h"
#include "UTF-8.h"
#include "from_big5_family_bulk.h"
#include "hkscs_letter_reader.h"
#include "icv/kit.h"
#include "to_big5_family_bulk.h"
#include "ucs2_big5_plain.h"

// The bulk path of a pair (icv/kit.h): none unless the pair has its own.
template <class Reader, class Writer> struct pair_bulk { using type = icv::no_bulk; };

// The reader a pair's source is read with: the codec's own, but where the
// target reads a sequence of characters as one.
template <class Reader, class Writer> struct pair_reader { using type = Reader; };

template <class Reader, class Writer>
using module_pair = icv::pair<typename pair_reader<Reader, Writer>::type, Writer,
                              typename pair_bulk<Reader, Writer>::type>;

// BIG5-HKSCS writes the four letter and mark sequences as one code: the
// forms that can carry the mark are read with the letters joined.
template <class Reader> struct pair_reader<Reader, big5hkscs_writer> {
    using type = typename hkscs_letter_reader_of<Reader>::type;
};

// The Unicode forms into BIG5 and its variants (to_big5_family_bulk.h).
template <big5_family_writer Writer> struct pair_bulk<utf8_reader, Writer> {
    using type = utf8_to_family_bulk<Writer>;
};
template <big5_family_writer Writer> struct pair_bulk<ucs2be_reader, Writer> {
    using type = ucs2be_to_family_bulk<Writer>;
};
template <big5_family_writer Writer> struct pair_bulk<ucs2le_reader, Writer> {
    using type = ucs2le_to_family_bulk<Writer>;
};
template <big5_family_writer Writer> struct pair_bulk<ucs4le_reader, Writer> {
    using type = ucs4le_to_family_bulk<Writer>;
};
template <big5_family_writer Writer> struct pair_bulk<latin1_reader, Writer> {
    using type = latin1_to_family_bulk<Writer>;
};
// UCS-2 -> BIG5, with runs of table characters between the kernel's
// blocks (ucs2_big5_plain.h).
template <> struct pair_bulk<ucs2be_reader, big5_writer> {
    using type = ucs2_big5_bulk<unit_order::big>;
};
template <> struct pair_bulk<ucs2le_reader, big5_writer> {
    using type = ucs2_big5_bulk<unit_order::little>;
};

// BIG5 and its variants into the Unicode forms (from_big5_family_bulk.h).
template <class Reader>
requires requires {
    big5_family_source<Reader>::decode_index();
}
struct pair_bulk<Reader, ucs2be_writer> {
    using type = to_ucs2be_bulk<Reader>;
};
template <class Reader>
requires requires {
    big5_family_source<Reader>::decode_index();
}
struct pair_bulk<Reader, ucs2le_writer> {
    using type = to_ucs2le_bulk<Reader>;
};
template <class Reader>
requires requires {
    big5_family_source<Reader>::utf8_kernel();
}
struct pair_bulk<Reader, utf8_writer> {
    using type = to_utf8_bulk<Reader>;
};
template <class Reader>
requires requires {
    big5_family_source<Reader>{};
}
struct pair_bulk<Reader, latin1_writer> {
    using type = ascii_to_latin1_bulk;
};
template <class Reader>
requires requires {
    &big5_family_source<Reader>::value_at;
}
struct pair_bulk<Reader, ucs4le_writer> {
    using type = to_ucs4le_bulk<Reader>;
};

// BIG5-HKSCS -> UTF-8 writes the codes beyond the BMP between the kernel's
// runs (big5hkscs_utf8_bulk.cpp).
struct big5hkscs_utf8_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};
template <> struct pair_bulk<big5hkscs_reader, utf8_writer> { using type = big5hkscs_utf8_bulk; };

// The pairs by name.
using ucs2be_big5 = module_pair<ucs2be_reader, big5_writer>;
using big5_ucs2be = module_pair<big5_decode_reader, ucs2be_writer>;
using utf8_big5 = module_pair<utf8_reader, big5_writer>;
using big5_utf8 = module_pair<big5_decode_reader, utf8_writer>;
using ucs2be_cp950 = module_pair<ucs2be_reader, cp950_writer>;
using cp950_ucs2be = module_pair<cp950_reader, ucs2be_writer>;
using utf8_cp950 = module_pair<utf8_reader, cp950_writer>;
using cp950_utf8 = module_pair<cp950_reader, utf8_writer>;
using utf8_big5hkscs = module_pair<utf8_reader, big5hkscs_writer>;
using big5hkscs_utf8 = module_pair<big5hkscs_reader, utf8_writer>;
using latin1_big5 = module_pair<latin1_reader, big5_writer>;
using ucs2le_big5 = module_pair<ucs2le_reader, big5_writer>;
using ucs4le_big5 = module_pair<ucs4le_reader, big5_writer>;
using big5_ucs2le = module_pair<big5_decode_reader, ucs2le_writer>;
using big5_latin1 = module_pair<big5_decode_reader, latin1_writer>;
// The variants with the forms of a Python str's storage.
using ucs2le_cp950 = module_pair<ucs2le_reader, cp950_writer>;
using ucs4le_cp950 = module_pair<ucs4le_reader, cp950_writer>;
using latin1_cp950 = module_pair<latin1_reader, cp950_writer>;
using ucs2le_big5hkscs = module_pair<ucs2le_reader, big5hkscs_writer>;
using ucs4le_big5hkscs = module_pair<ucs4le_reader, big5hkscs_writer>;
using latin1_big5hkscs = module_pair<latin1_reader, big5hkscs_writer>;
using cp950_ucs2le = module_pair<cp950_reader, ucs2le_writer>;
using cp950_latin1 = module_pair<cp950_reader, latin1_writer>;
using cp950_ucs4le = module_pair<cp950_reader, ucs4le_writer>;
using big5hkscs_ucs4le = module_pair<big5hkscs_reader, ucs4le_writer>;

#endif
