#command DISP <x> => x1(<x>)
#command DISPLAY <x> => o(<x>)
#command DISP <x> NOW => e0(<x>)
#command DISPLAY <x> => m(<x>)
DISP 1
DISPLAY 2
DISPLAY
#translate TWICE(<a,...>) => t1(<a>)
#translate TWICE(<a,...>) => t2(<a>)
#translate TWICE(<a,...>) => t3(<a>)
x := TWICE(1, 2) + TWICE() + TWICE(3
#define F(a) (a+1)
#define F(a) (a+2)
y := F(3)
#undef F
y := F(4)
