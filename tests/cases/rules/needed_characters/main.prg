#xcommand NEST ( ( ( ( ( ( ( ( <x> ) ) ) ) ) ) ) ) => nested(<x>)
#xcommand NEST <x> => flat(<x>)
NEST ( ( ( ( ( ( ( ( 1 ) ) ) ) ) ) ) )
NEST ( ( ( ( ( ( ( ( 1 ) ) ) ) ) ) )
NEST ((((((((a+b))))))))
#xtranslate EIGHT ( , , , , , , , <y> ) => eight(<y>)
a := EIGHT(,,,,,,,z) + EIGHT(,,,,,,z) + EIGHT( , , , , , , , w )
b := EIGHT(,,,,,,,EIGHT(,,,,,,,q)) + EIGHT(,,,
#command LONGWORD <x> => lw(<x>)
LONG 1
LONGW 2
LONGWORD
