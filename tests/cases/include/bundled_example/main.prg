#include "../../../../examples/demo.prg"
