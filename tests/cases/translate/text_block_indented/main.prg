#command TEXT => text QOut, QQOut
  TEXT
x
ENDTEXT
  y := 1
