#command SETY => #define Y 2; x := Y
SETY
x := Y
