// commands.ch: an example header of commands and translations.
//
//   qvpp -u examples/commands.ch -o - examples/demo.prg
//
// Each rule reads: #command (or #translate) <match pattern> => <result>.
// In a match pattern
//   <x>             takes one expression
//   <x,...>         takes a comma-separated list
//   <x: A, B>       takes one of the words listed (restricted)
//   <*x*>           takes the rest of the statement (wild)
//   [ ... ]         is an optional clause, in any order, possibly repeated
// and in a result
//   <x>             writes the text as it was
//   #<x>            writes it as one string literal
//   <"x">           writes each element as a string literal
//   <(x)>           the same, but leaves (expressions) and strings alone
//   <{x}>           wraps each element in a code block
//   <.x.>           writes .T. when x took anything, .F. otherwise
// #command rules apply to whole statements and their words may be cut to
// four letters; #translate rules apply anywhere in a line. The x-forms
// (#xcommand, #xtranslate) want their words in full.

// Constants and pseudo-functions.
#define DEMO_TITLE    "Rule language demo"
#define SCREEN_ROWS   25
#define SQUARE(n)     ((n) * (n))

// Output statements.
#command ? [<list,...>]                => QOut( <list> )
#command ?? [<list,...>]               => QQOut( <list> )
#command @ <row>, <col> SAY <text> [COLOR <color>] ;
      => ShowAt( <row>, <col>, <text>[, <color>] )
#command CLEAR SCREEN                  => ClearScreen()
#command CLS                           => ClearScreen()

// TEXT blocks. The rules only turn the opening statement into a marker; the
// preprocessor itself copies the lines up to ENDTEXT. "text QOut" writes
// each line through QOut() and calls the routine after the comma at the end;
// "text literal,<var>,<append>,<option>" collects the lines in a variable.
#command TEXT                          => text QOut, QQOut
#command TEXT TO VAR <var>             => text literal,<var>,Chr(10)
#command TEXT TO VAR <var> TRIMMED     => text literal,<var>,Chr(10),ltrim

// SET commands. The path list of SET PATH TO arrives already quoted: the
// preprocessor turns «SET PATH TO a;b» into «SET PATH TO "a;b"» first.
#command SET PATH TO <(path)>          => SetOption( "PATH", <(path)> )
#command SET PATH TO                   => SetOption( "PATH", "" )
#command SET DEFAULT TO <(dir)>        => SetOption( "DEFAULT", <(dir)> )
#command SET DECIMALS TO <n>           => SetOption( "DECIMALS", <n> )
#command SET <opt: BELL, CONFIRM, EXACT> <mode: ON, OFF, &> ;
      => SetOption( <"opt">, <"mode"> )

// Optional clauses and logical results.
#command USE <(table)> [ALIAS <alias>] [<excl: EXCLUSIVE>] [<ro: READONLY>] ;
      => TableOpen( <(table)>, <(alias)>, <.excl.>, <.ro.> )
#command USE                           => TableClose()
#command BEEP [<loud: LOUD>]           => Beep( <.loud.> )

// Lists, repeated clauses and several statements from one.
#command STORE <value> TO <var> [, <more>] => <var> :=[ <more> :=] <value>
#command RELEASE <var> [, <more>]      => <var> := NIL[; <more> := NIL]
#command DO <proc> [WITH <args,...>]   => <proc>( <args> )
#command DISPLAY <fields,...>          => ShowFields( { <{fields}> } )

// Stringified and wild captures.
#command LOG <*message*>               => LogLine( #<message> )
#command EVERY <n> SECONDS DO <action> => Every( <n>, <{action}> )
#command WAIT [<prompt>]               => WaitKey( <prompt> )
#command QUIT                          => Quit()

// Translations: substituted wherever they occur in a line.
#translate DEFAULT( <value>, <fallback> ) => Iif( <value> == NIL, <fallback>, <value> )
#translate ISEMPTY( <text> )           => ( Len( AllTrim( <text> ) ) == 0 )
#xtranslate TWICE <x>                  => ( 2 * <x> )
