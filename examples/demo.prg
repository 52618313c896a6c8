// demo.prg: statements translated by the rules of commands.ch.

CLS
@ 1, 2 SAY DEMO_TITLE COLOR "W+/B"
? "Rows:", SCREEN_ROWS, "area:", SQUARE(SCREEN_ROWS)
??

SET PATH TO C:\DATA;C:\MORE
SET DEFAULT TO (cHome)
SET decimals TO 4
SET BELL off
SET EXACT &cMode

USE customers ALIAS cust READONLY
USE
BEEP LOUD
BEEP

STORE 0 TO nTotal, nCount, nMax
RELEASE nTotal, nCount
DO Report WITH cTitle, 10
DISPLAY name, city
LOG started at Time()
EVERY 5 SECONDS DO Tick()
WAIT "Press a key"

x := DEFAULT( x, 1 ) + TWICE nCount
lEmpty := ISEMPTY( cName )

TEXT
Lines of a TEXT block are copied as they stand,
  "quotes" and 'all'.
ENDTEXT

TEXT TO VAR cHelp TRIMMED
    first line
    second line
ENDTEXT

#ifdef __QUORVAN2__
? "built by", __QVN__
#else
? "never shown"
#endif
QUIT
