#define ONE 1
#define TWO ;
  2
#undef TWO
#command SHOW <x> => Display( <x> )
#xcommand XSHOW <x> ;
   => XDisplay( <x> )
#translate TWICE(<x>) => (<x>*2)
#xtranslate THRICE(<x>) => (<x>*3)
#ifdef ONE
SHOW ONE
#else
SHOW 0
#endif
#ifndef ONE
#endif
#if ONE == 1
x := TWICE(ONE) + THRICE(2)
#endif
#pragma once
#procreq "nothing_here"
#stdout Building
XSHOW 2
last
