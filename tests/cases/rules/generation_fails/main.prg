#command FOO <x,...> TO <y> => Bar(<x>)
FOO TO 1
FOO a TO 1
#xtranslate LST <x,...> => DoLst(<x>)
y := LST )
y := LST a, b
