#define CALL(f, a) f(a)
#define PAIR(a, b) {a, b}
#define ID(x) x
CALL(Foo, {1, 2})
CALL(Bar)
x := PAIR(f(1, 2), "a,b")
y := ID()
z := ID( ID( 3 ) )
