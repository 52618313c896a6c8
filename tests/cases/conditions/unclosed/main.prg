#ifdef A
x
