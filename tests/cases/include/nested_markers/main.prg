a
#include "one.ch"
z
