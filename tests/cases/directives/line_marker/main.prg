#line 10 "a.prg"
? 1
  #line 20 "b//c.prg" // a comment
next
