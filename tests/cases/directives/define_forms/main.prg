#define F (x)
#define SQ(x) ((x)*(x))
#define SUM( a , b ) a+b
#define A 1 ;
   + 2
#define E
#define K 1
#define K(v) v+1
#ifdef E
a := F; b := SQ(2); c := SUM(1, 2)
#endif
d := A; e := K; f := K(2)
#undef K
h := K
