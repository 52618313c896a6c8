#command ? [<list,...>] => QOut( <list> )
? a, b
?
? a, , b
? f(1, 2), {1, 2} , "x,y"
?a
