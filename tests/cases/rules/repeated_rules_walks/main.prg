#translate A => a
#translate DISPLAY <x> 1 => shown(<x>)
#define A0 A1
#define A1 A2
#define A2 A3
#define A3 A4
#define A4 A5
#define A5 A6
#define A6 A7
#define A7 A8
#define A8 A9
#define A9 A10
#define A10 A11
#define A11 A12
#define A12 A13
#define A13 A14
#define A14 A15
#define A15 A16
#define A16 A17
#define A17 A18
#define A18 A19
#define A19 A20
#define A20 y
#translate DISPOSE <x> => gone(<x>)
DISP A0
#translate DISPLAY <x> 1 => shown(<x>)
#translate DISPOSE <x> => gone(<x>)
DISP A0
