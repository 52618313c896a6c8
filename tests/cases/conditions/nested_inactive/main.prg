#ifdef A
#ifdef B
one
#else
two
#endif
#endif
three
