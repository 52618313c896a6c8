note this
Notes := 1
NOTE_X
NOTE x; y := 1
  note indented
note don t; z := 2
? 2
