#ifdef X
x
