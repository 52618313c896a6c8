#include ""
#include
x
