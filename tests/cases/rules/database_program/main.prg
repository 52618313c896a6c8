#include "db.ch"
// Customer list
PROCEDURE Main()
   LOCAL nCount, cName, nAge
   CLS
   SET EXACT ON
   SET DELE off
   SET DECIMALS TO 2
   nDec := CFG_DECIMALS
   SET MESSAGE TO 24 CENTER
   SET COLOR TO w/b, n/w
   USE customer ALIAS cust NEW SHARED INDEX custname, custcity
   USE (cFile) EXCLUSIVE
   SELECT cust
   GO TOP
   DO WHILE .NOT. Eof()
      @ 1, 2 SAY cust->name PICTURE "@!" COLOR "w+/b"
      @ 2, 2 SAY "Age:" COLOR "gr/b"
      SKIP
   ENDDO
   @ 5, 10 GET cName PICTURE "@K" VALID !Empty(cName)
   @ 10, 0 CLEAR TO 20, 79
   @ 10, 0 CLEAR
   ? "Total:", nCount
   ?? "."
   ?
   APPEND BLANK
   REPLACE name WITH "Smith", age WITH 42, city WITH "Lyon"
   STORE 0 TO nCount, nAge
   STORE "" TO cName
   COUNT TO nCount FOR age > 30
   LOCATE FOR name = "S" REST
   INDEX ON Upper(name) TO custname UNIQUE
   SET ORDER TO 2
   SEEK "SMITH"
   IF ISNIL( nAge ) .OR. nAge < 18
      WAIT "Too young" TO cKey
   ENDIF
   WAIT
   ACCEPT "Name? " TO cName
   KEYBOARD Chr(13)
   CLEAR TYPEAHEAD
   DELETE
   PACK
   GO BOTTOM
   GO nRec
   CLOSE cust
   CLOSE ALL
   CLOSE
   USE
   DO Report WITH nCount, "x"
   DO Cleanup
   DEFAULT cName TO "", nAge TO 0
   RELEASE cName, nAge
RETURN
