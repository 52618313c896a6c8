#command DISP <x> => shown(<x>)
#include "chain.ch"
#include "lines.ch"
#include "lines.ch"
#include "chain.ch"
#include "lines.ch"
#define A20 other
#include "lines.ch"
#include "chain.ch"
#include "lines.ch"
#command DISP <x> => again(<x>)
#include "lines.ch"
#undef A20
#include "lines.ch"
#command ? <x> => QOut(<x>)
#include "lines.ch"
#include "lines.ch"
