#define A B
#define B A
x := 1
A
