#command SET X [TO <v>] => SetX(<v>)
SET X TO
SET X TO 5
SET X
#translate SET Y [TO <v>] => SetY(<v>)
SET Y TO
SET Y TO 5
