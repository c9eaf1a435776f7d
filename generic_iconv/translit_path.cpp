// Where the engine open looks for the transliteration plug-in; a build setting,
// so that tests can point a copy of the module at a plug-in of their own.
#include "generic_iconv.h"

#ifndef ICV_TRANSLIT_PATH
#error "ICV_TRANSLIT_PATH must name the transliteration plug-in"
#endif

extern const char generic_translit_path[] = ICV_TRANSLIT_PATH;
