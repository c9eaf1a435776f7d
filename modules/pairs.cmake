# Every pair module of the tree, one line each: icv_pair(<from> <to>) builds
# <from>%<to>.so on the reader of codec <from> and the writer of codec <to>
# (encodings/CMakeLists.txt declares the codecs, cmake/icvKit.cmake the
# function). A pair's own bulk path, where it has one, is named in pairs.h.

# BIG5 with UCS-2BE; UCS-2BE%BIG5 also exports BIG5's tables and its dense
# functions for the callers that read them.
icv_pair(UCS-2BE BIG5
         EXPORTS unicode_big5_tab big5_unicode_tab __mbtowc_dense_big5 __wctomb_dense_big5)
icv_pair(BIG5 UCS-2BE EXPORTS big5_decode_tab)
# BIG5 with UTF-8.
icv_pair(UTF-8 BIG5)
icv_pair(BIG5 UTF-8)
# The variants with UCS-2BE and UTF-8.
icv_pair(UCS-2BE CP950)
icv_pair(CP950 UCS-2BE)
icv_pair(UTF-8 CP950)
icv_pair(CP950 UTF-8)
icv_pair(UTF-8 BIG5-HKSCS)
icv_pair(BIG5-HKSCS UTF-8)
# BIG5 with the forms of a Python str's storage.
icv_pair(ISO-8859-1 BIG5)
icv_pair(UCS-2LE BIG5)
icv_pair(UCS-4LE BIG5)
icv_pair(BIG5 UCS-2LE)
icv_pair(BIG5 ISO-8859-1)
# The variants with the forms of a Python str's storage.
icv_pair(UCS-2LE CP950)
icv_pair(UCS-4LE CP950)
icv_pair(ISO-8859-1 CP950)
icv_pair(UCS-2LE BIG5-HKSCS)
icv_pair(UCS-4LE BIG5-HKSCS)
icv_pair(ISO-8859-1 BIG5-HKSCS)
icv_pair(CP950 UCS-2LE)
icv_pair(CP950 ISO-8859-1)
icv_pair(CP950 UCS-4LE)
icv_pair(BIG5-HKSCS UCS-4LE)
