#include <defs.ch>
x
