#procreq "util"
#procreq "lib\x.y"
x
