#command SET ALTERNATE <x: ON, OFF, &> => Alternate(<(x)>)
set alternate off
SET ALTE ON
SET ALT ON
set alternate &cMode
set alternate (lOn)
#xcommand SET BELL <x: ON, OFF> => Bell(<"x">)
set bell on
set bell onx
#command LEVEL <n: 1, 2> => Lvl(<n>)
LEVEL 1
LEVEL 10
#command WATCH <x> <y: ON, OFF> => Wt(<x>, <.y.>)
WATCH MONITOR ON
WATCH ON ON
