#INCLUDE "a.ch"
#Incl "a.ch"
#  include "a.ch"
