x := " is fine in a string"
y := 
