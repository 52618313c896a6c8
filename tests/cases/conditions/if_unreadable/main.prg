#if A .and. B
hidden
#else
shown
#endif
#if
a
#endif
#if 'x'
b
#endif
#if 1 .AN. 1
c
#endif
after
