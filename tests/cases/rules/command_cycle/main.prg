#command PING <x> => PONG <x>+1
#command PONG <x> => PING <x>
PING 0
