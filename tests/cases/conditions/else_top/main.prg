#else
x
#else
y
