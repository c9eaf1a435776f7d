// The transliteration plug-in shared by the module's handles (see
// translit_plugin.cpp, the module's only mutable global data).
#ifndef GENERIC_TRANSLIT_PLUGIN_H
#define GENERIC_TRANSLIT_PLUGIN_H

#include "BIG5_exports.h"

// Gives the state a reference to the plug-in: translit_lib and translit_fn
// are set when it can be loaded, left null when it cannot. Nothing happens
// when the state holds a reference already. errno is kept.
void translit_plugin_acquire(conv_state *st);

// Gives the state's reference back, if it holds one, and clears translit_lib
// and translit_fn.
void translit_plugin_release(conv_state *st);

// The plug-in's approximations for every target (transliterate_generic), for
// a state that holds this module's reference to a plug-in that has them; else
// null. A state whose translit_fn its caller set is left to that function.
translit_fn_t translit_plugin_generic(const conv_state *st);

#endif
