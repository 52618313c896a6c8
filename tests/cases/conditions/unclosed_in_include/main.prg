#ifdef NOPE
#else
#include "open.ch"
#endif
