// a line comment
&& another line comment
* a star line
   * a star line after blanks

x := 1 // trailing comment
y := 2 && trailing comment
z := 3 * 4   /* block */ + 5
/* a block
   comment over
   three lines */ w := 6
a := 1 +   ;
     2 +  ;;
     3
b := { 1, ;   // a comment after the continuation
       2 }
c := d[ 1 ] + e [2]
s := "a;b" + 'c//d' + [e&&f]
t := x /*/ y
q := p & r / 2
