   #define X 1
x := X
    #undef X  y := 2
	#stdout hi
  z
