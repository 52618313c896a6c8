#define MAX 10
#define SQ(x) x*x
#define A B
#define B C
#define SELF SELF
#define F 1
#define F(x) x+1
nMax := MAX
cText := "MAX" + max
SQ(a+1) + SQ( a )
A
SELF + 1
F(2) + F
x := &MAX + MAX.5
