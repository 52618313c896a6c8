#ifdef NOPE
#inc "a.ch"
#bogus stuff /* a comment
   over two lines */
#
#define A ;
  continued
#endif
done
