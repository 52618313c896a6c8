#command DISPLAY [<list,...>] => DevDisp({<list>})
DISP a
displ a, b
DISPLAY
DIS a
DISPLAYS a
#xcommand XDISPLAY <x> => XDisp(<x>)
xdisplay 1
XDISP 1
#command SET COLOUR TO <c> => SetColour(<c>)
SET COLOU TO "w"
SET COLO TO "w"
