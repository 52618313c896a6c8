x
#error stop here
y
