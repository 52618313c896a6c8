// Commands of the customer programs: screen, settings, tables, memory.

#define CFG_EXACT     1
#define CFG_DECIMALS  3
#define CFG_DELETED   11
#define CFG_MSGROW    24
#define CFG_MSGCENTER 25

#xtranslate ISNIL( <v> ) => ( <v> == NIL )

// Screen and keyboard
#command CLS => ScrClear()
#command @ <row>, <col> SAY <expr> [PICTURE <pic>] [COLOR <color>] ;
      => ScrSay( <row>, <col>, <expr>, <pic>, <color> )
#command @ <row>, <col> GET <var> [PICTURE <pic>] [VALID <valid>] [COLOR <color>] ;
      => ScrGet( <row>, <col>, <"var">, {|v| iif( v == NIL, <var>, <var> := v ) }, ;
                 <pic>, <{valid}>, <color> )
#command @ <row>, <col> CLEAR [TO <r2>, <c2>] => ScrClearArea( <row>, <col>, <r2>, <c2> )
#command ? [<list,...>] => ScrLine( <list> )
#command ?? [<list,...>] => ScrText( <list> )
#command SET COLOR TO <*colors*> => ScrSetColor( #<colors> )
#command WAIT [<msg>] [TO <var>] => [<var> := ]ScrWait( <msg> )
#command ACCEPT [<msg>] TO <var> => <var> := ScrAccept( <msg> )
#command KEYBOARD <c> => KbdPut( <c> )
#command CLEAR TYPEAHEAD => KbdClear()

// Settings
#command SET EXACT <x: ON, OFF, &> => CfgSet( CFG_EXACT, <(x)> )
#command SET DELETED <x: ON, OFF, &> => CfgSet( CFG_DELETED, <(x)> )
#command SET DECIMALS TO [<n>] => CfgSet( CFG_DECIMALS, <n> )
#command SET MESSAGE TO [<row> [<c: CENTER, CENTRE>]] ;
      => CfgSet( CFG_MSGROW, <row> ); CfgSet( CFG_MSGCENTER, <.c.> )

// Tables
#command USE => TblClose()
#command USE <(db)> [ALIAS <a>] [<new: NEW>] [<ex: EXCLUSIVE>] [<sh: SHARED>] [<ro: READONLY>] ;
      [INDEX <(index1)> [, <(indexn)>]] ;
      => TblOpen( <(db)>, <(a)>, <.new.>, <.ex.>, <.sh.>, <.ro.> );
         [; TblSetIndex( <(index1)> )][; TblSetIndex( <(indexn)> )]
#command CLOSE => TblClose()
#command CLOSE <a> => <a>->( TblClose() )
#command CLOSE ALL => TblCloseAll()
#command SELECT <(a)> => TblSelect( <(a)> )
#command APPEND BLANK => TblAppend()
#command DELETE => TblDelete()
#command RECALL => TblRecall()
#command PACK => TblPack()
#command SKIP [<n>] => TblSkip( <n> )
#command GO <n> => TblGoto( <n> )
#command GO TOP => TblGoTop()
#command GO BOTTOM => TblGoBottom()
#command REPLACE <f1> WITH <v1> [, <fn> WITH <vn>] ;
      => TblPut( <"f1">, <v1> )[; TblPut( <"fn">, <vn> )]
#command COUNT [TO <var>] [FOR <for>] [WHILE <while>] => <var> := TblCount( <{for}>, <{while}> )
#command LOCATE [FOR <for>] [WHILE <while>] [<rest: REST>] => TblLocate( <{for}>, <{while}>, <.rest.> )
#command INDEX ON <key> TO <(file)> [<u: UNIQUE>] => TblIndex( <(file)>, <"key">, <{key}>, <.u.> )
#command SET ORDER TO <n> => TblSetOrder( <n> )
#command SEEK <exp> => TblSeek( <exp> )

// Memory and procedures
#command STORE <v> TO <var1> [, <varn>] => <var1> := [<varn> := ]<v>
#command RELEASE <v,...> => MemRelease( <"v"> )
#command DO <proc> [WITH <args,...>] => <proc>( [<args>] )
#command DEFAULT <v> TO <x> [, <vn> TO <xn>] ;
      => IF <v> == NIL ; <v> := <x> ; END[; IF <vn> == NIL ; <vn> := <xn> ; END]
