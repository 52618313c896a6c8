#command HELLO <x> => Greet( <x> )
HELLO 0
