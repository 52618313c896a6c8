x := A0
DISP A0
? A0 + 1
