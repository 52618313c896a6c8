a


#include "b.ch"
c
