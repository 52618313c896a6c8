a
#inc "a.ch"
b
