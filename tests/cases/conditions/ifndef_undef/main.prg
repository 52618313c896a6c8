#ifndef X
a
#endif
#define X
#ifdef X
b
#endif
#undef X
#ifdef X
c
#else
d
#else
e
#endif
