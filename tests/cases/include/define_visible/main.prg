#ifndef D
#include "defs.ch"
#endif
x := D
