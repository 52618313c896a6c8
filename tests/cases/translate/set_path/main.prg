SET PATH TO C:\A;C:\B
set default to d:\data  
SET PATH TO (cPath)
SET PATH TO &cDir
SET PATH TO "C:\Q"
SET  PATH TO x
  SET PATH TO C:\X // comment
SET DEFAULT TO
