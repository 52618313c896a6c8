// PreProcessLine over arbitrary bytes, after a standard header that defines
// rules with every kind of match and result marker.
#include <cstring>
#include <string>

#include "harness.h"
#include "qvpp18.h"

namespace {

// No result here starts a directive, so a run whose input holds no '#'
// cannot change the tables; only such runs skip the reinstall. No result
// begins with its own keyword either: such a rule rewrites its own output
// until the pass limit, which is a slow input rather than a finding.
const char kHeader[] = R"(#define LIMIT 100
#define EMPTY
#define SQ(x) ((x)*(x))
#define MAX(a,b) Iif((a) > (b), (a), (b))
#define CHAIN1 CHAIN2 + 1
#define CHAIN2 LIMIT
#command ? [<list,...>] => QOut( <list> )
#command ?? [<list,...>] => QQOut( <list> )
#command SET COLOR TO <x> => SetColor( <x> )
#command SET ALTERNATE <x: ON, OFF, &> => Set( _SET_ALTERNATE, <(x)> )
#command SET ALTERNATE TO <(f)> [<add: ADDITIVE>] => Set( _SET_ALTFILE, <(f)>, <.add.> )
#command SET PATH TO <*p*> => Set( _SET_PATH, <(p)> )
#command DEFAULT <v> TO <x> [, <vn> TO <xn>] => IF <v> == NIL ; <v> := <x> ; END ;
                                              [; IF <vn> == NIL ; <vn> := <xn> ; END]
#command USE <(db)> [VIA <rdd>] [ALIAS <a>] [<new: NEW>] [<ex: EXCLUSIVE>] ;
         [<sh: SHARED>] [<ro: READONLY>] [INDEX <(i1)> [, <(in)>]] ;
      => dbUseArea( <.new.>, <rdd>, <(db)>, <(a)>, If(<.sh.> .OR. <.ex.>, !<.ex.>, NIL), <.ro.> ) ;
         [; dbSetIndex( <(i1)> )] [; dbSetIndex( <(in)> )]
#command COPY [TO <(f)>] [FIELDS <fl,...>] [FOR <for>] [WHILE <wh>] [NEXT <n>] ;
         [RECORD <r>] [<rest:REST>] [ALL] ;
      => __dbCopy( <(f)>, { <(fl)> }, <{for}>, <{wh}>, <n>, <r>, <.rest.> )
#command SAY <x> [, <y>] => DevSay(<x>[, <y>])
#command WORD <#w> [<*rest*>] => WordFn( <"w">, #<rest> )
#command BLOCK <x,...> => Blk( <{x}> ) ; Blk2( <[x]> ) ; Blk3( <.x.> )
#command STR <x,...> [TO <y,...>] => Stringify( #<x> ) ; Quote( <"x"> ) ; Smart( <(x)> ) [; Each( #<y>, <"y">, <(y)>, <{y}>, <.y.> )]
#command CMD [A] [B] [<c: C, CC>] [<d>] => CmdFn( <.c.>, <d> )
#command NEST [X <x> [Y <y>]] => NestFn( <x>, <y> )
#command TEXT => text QOut, QQOut
#command TEXT TO VAR <v> => text literal,<v>,CRLF,ltrim
#command TEXT INTO <v> => text literal,<v>
#xcommand XCMD <a> [WITH <b,...>] => XC( <a>, <b> )
#xcommand @ <r>, <c> SAY <s> [PICTURE <p>] [COLOR <col>] => DevPos( <r>, <c> ) ; DevOut( <s> [, <col>] )
#xcommand SEQ <a> ; <b> => SeqFn( <a> ) ; SeqFn( <b> )
#translate TRIM( <x> ) => RTrim( <x> )
#xtranslate ISNIL( <v> ) => ( <v> == NIL )
#translate .NOT. <x> => !( <x> )
#xtranslate \[ <x> \] => Brk( <x> )
#translate := <x> TO <y> => := Range( <x>, <y> )
#translate .T. AND <x> => Both( <x> )
#xtranslate "lit" <x> => Lit( <x> )
#translate 123 <x> => Num( <x> )
)";

const std::string& Header() {
  static const std::string header(kHeader);
  return header;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  fuzz::Check(fuzz::Reinstall(Header()) == 0, "the standard header does not install");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Mostly a roomy result; now and then one that cuts the output short.
  static const unsigned kSizes[] = {65536, 65536, 65536, 0, 1, 2, 17, 300};
  unsigned resultSize = kSizes[size % 8];
  if (memchr(data, '#', size) != nullptr) {
    fuzz::RunLine(text.c_str(), resultSize, nullptr);
    fuzz::Check(fuzz::Reinstall(Header()) == 0, "the standard header does not install");
    return 0;
  }
  // Without a directive a run changes nothing, so a second run must give the
  // same answer, cut to its buffer.
  std::string full, again;
  int code = fuzz::RunLine(text.c_str(), 65536, &full);
  fuzz::Check(fuzz::RunLine(text.c_str(), resultSize, &again) == code, "a second run ends differently");
  if (code == 0 && resultSize > 0) {
    fuzz::Check(again == full.substr(0, resultSize - 1), "a second run, or a shorter buffer, gives another text");
  }
  return 0;
}
