#command FOO <x> TO <y> => DoFoo(<x>, <y>)
FOO 'x TO y' TO z
FOO a TO b TO c
FOO x := 5 TO 10
#command PUT <a> : <b> => DoPut(<a>, <b>)
PUT 'p:q' : r
PUT p : q
#command ASSIGN <a> := <b> => DoAssign(<a>, <b>)
ASSIGN x := 1 + 2
#command SHOW <a> [PICTURE <p>] [COLOR <c>] => DevShow(<a>, <p>, <c>)
SHOW x PICTURE "@!" COLOR "w/b"
SHOW x COLOR "w/b" PICTURE "@!"
