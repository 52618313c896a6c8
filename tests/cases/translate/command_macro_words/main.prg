#xcommand SHOW <*x*> => Show()
SHOW x
SHOW&x
  show&x + 1
&cCmd
