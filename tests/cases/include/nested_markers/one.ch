b
#include "two.ch"
d
