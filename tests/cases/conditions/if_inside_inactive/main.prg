#ifdef NOPE
#if 1
x
#else
y
#endif
#endif
z
