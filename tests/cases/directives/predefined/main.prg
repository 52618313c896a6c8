#ifdef __QUORVAN2__
#ifdef __QVN__
#ifdef QVNVER
#ifdef __WIN32__
all four
#endif
#endif
#endif
#endif
v := QVNVER
s := __QVN__
