#stdout Building
#stdout
#stdout  two  blanks
x
