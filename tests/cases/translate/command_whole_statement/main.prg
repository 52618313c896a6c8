#command SHOW <x> => ShowOne(<x>)
#command SHOW => ShowNone()
SHOW
SHOW 5
  SHOW 1; SHOW
