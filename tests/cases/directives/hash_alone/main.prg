a
#
b
