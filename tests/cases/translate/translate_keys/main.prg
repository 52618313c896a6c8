#translate @@ => AT()
#translate 42 => FortyTwo()
#translate "abc" => cAbc
#xtranslate "xyz" => cXyz
#xtranslate Twice(<x>) => (<x>)*2
x := @@ + 42 + "abc" + 421 + "xyz"
y := Twice(Twice(3))
