#define VERSION 3
#define NAME "abc"
#define YES .T.
#if 1
t01
#endif
#if 0
f02
#endif
#if VERSION >= 2
t03
#endif
#if UNDEFINED >= 2
f04
#endif
#if NAME == "abc"
t05
#endif
#if 10 == "10"
t06
#endif
#if .T. .AND. .F. .OR. .T.
t07
#endif
#if .F. .OR. .T. .AND. .F.
f08
#endif
#if ""
f09
#endif
#if "x"
t10
#endif
#if .true. .and. .F.
f11
#endif
#if .TRUE.
t12
#endif
#if VERSION != 3
f13
#endif
#if VERSION = 3 .AND. NAME < "abd"
t14
#endif
#if 2 > 10
f15
#endif
#if "2" > "10"
t16
#endif
#if YES .AND. VERSION <= 3
t17
#endif
