#command TEXT => text QOut, QQOut
#command TEXT INTO <v> => text literal,<v>,CRLF,ltrim
TEXT
Hello
say 'hi'
it's "x"
ENDTEXT
TEXT INTO cVar
  a
b
   endtext
cText := "text QOut"
x := 1; TEXT
line
ENDTEXTS
? 1
