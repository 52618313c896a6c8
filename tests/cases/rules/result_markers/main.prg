#command DUMB <x,...> => Out(#<x>)
#command STR <x,...> => Out(<"x">)
#command SMART <x,...> => Out(<(x)>)
#command BLK <x,...> => Out(<{x}>)
#command LOGIC <x,...> => Out(<.x.>)
#command PLAIN <x,...> => Out(<x>)
DUMB a, b
DUMB a, "b"
STR a, b
STR &v., &(e), 'q'
SMART n, (n), 's', &v, f("k")
BLK a, {|| b}
LOGIC a
PLAIN a , b
#command OPTS [<x,...>] [TO <y>] => Out([#<x>|][<"x">|][<(x)>|][<{x}>|][<.x.>|][<x>]) Last([<.y.>]) Flag(<.y.>)
OPTS a, b
OPTS TO 1
OPTS
