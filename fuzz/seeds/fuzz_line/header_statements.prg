? a, b, LIMIT
?
?? SQ(n+1), MAX(x, y), CHAIN1
SET COLOR TO "W+/B"
set alternate off
SET ALTERNATE &cMode + 1
SET ALTERNATE TO (cFile) ADDITIVE
SET PATH TO C:\A;C:\B
set default to d:\data  
DEFAULT a TO 1, b TO 2
USE cust VIA "DBFNTX" ALIAS c NEW SHARED INDEX i1, i2
COPY TO (cOut) FIELDS a, b FOR x > 1 WHILE !Eof() NEXT 10 REST
SAY 1, 2, 3
WORD my.file and the rest  
BLOCK a, {|| b}, c
STR &v, &(e), "q", 'x', n TO a, b
CMD b a cc q
NEST X 1 Y 2
XCMD 1 WITH a, b
@ 1, 2 SAY "x" PICTURE "@!" COLOR "R"
x := TRIM( y ) + ISNIL( z )
IF .NOT. lOk ; x := [a;b] ; ENDIF
y := [ 1 ]
n := 1 TO 5
NOTE this is dropped
x := &cVar.ext + a->b + f(a)[1]:x + { 1, , 3 } /* inline */ // tail
TEXT
  some text with "quotes" and 'single'
endtext
TEXT TO VAR cVar
  a
b
ENDTEXT
