#include 'defs.ch'
x := D
