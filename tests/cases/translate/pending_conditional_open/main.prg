#command OPENIF => #ifdef FOO
x := 1
OPENIF
#endif
