a
#defines X 1
b
