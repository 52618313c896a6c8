#pragma warning off
#pragma
#  pragma   spaced  out
x
