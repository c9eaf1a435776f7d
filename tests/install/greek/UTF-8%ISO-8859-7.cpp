// The module UTF-8%ISO-8859-7.so: the kit's UTF-8 reader, this pair's
// ISO-8859-7 writer.
#include "greek.h"

#include <icv/encodings/UTF-8.h>

using utf8_greek = icv::pair<utf8_reader, greek_writer>;

ICV_PAIR_MODULE(utf8_greek)
