/* Recognises one expression of the host language over the scanner's tokens.
   No semantic actions and no error recovery: the parse stops at the first
   token that cannot continue a valid beginning of an expression, and the
   scanner's token start then points at that token. */

%define api.pure full
%define api.prefix {qvppExpr}
%define api.token.prefix {TK_}
%lex-param {const void* yyssp} {const void* yyss}

%code {
#include "api/context.h"
#include "exprscan/expr_scanner.h"

/* The state stack lives in the parser's frame and is never grown: it holds
   200 states, and a push beyond them ends the parse. The generated parser
   gives up as soon as its stack is full, so it gets one slot more. */
#define YYINITDEPTH 201
#define YYMAXDEPTH 201

/* The scanner is told, with every token asked for, the state the parser is
   in and how many states its stack holds: the two pointers the lexer
   parameters name are the generated parser's own, the top and the bottom
   of its state stack. */
#define qvppExprlex(value, top, bottom) \
  qvpp::NextExprTokenAfter(static_cast<int>(*(top)), static_cast<int>((top) - (bottom)))

/* Syntax error or full stack: nothing is shown, the scanner starts clean. */
static void qvppExprerror(const char*) { qvpp::ResetScanner(); }
}

%token NUMBER 257 STRING 258 LOGICAL 259 NIL 260 REAL 261 RESERVED 262
%token IDENT 263 MACRO 264 PATHWORD 265 PARAMLIST 266
%token ASSIGN 267 PLUS_ASSIGN 268 MINUS_ASSIGN 269 MULT_ASSIGN 270 DIV_ASSIGN 271
%token MOD_ASSIGN 272 POWER_ASSIGN 273
%token OR 274 AND 275 EQUAL 276 EXACT_EQUAL 277 NOT_EQUAL 278 LESS_EQUAL 279
%token GREATER_EQUAL 280 NOT 281 POWER 282 INCREMENT 283 DECREMENT 284 ALIAS 285

%expect 5
%start Expression

%%

Expression   : Assignment
             ;
ExprList     : Expression
             | ExprList ',' Expression
             ;
Assignment   : OrExpr
             | Unary AssignOp Assignment
             ;
AssignOp     : ASSIGN | PLUS_ASSIGN | MINUS_ASSIGN | MULT_ASSIGN | DIV_ASSIGN | MOD_ASSIGN
             | POWER_ASSIGN
             ;
OrExpr       : AndExpr
             | OrExpr OR AndExpr
             ;
AndExpr      : NotExpr
             | AndExpr AND NotExpr
             ;
NotExpr      : Comparison
             | NOT Expression
             ;
Comparison   : Sum
             | Comparison CompareOp Sum
             ;
CompareOp    : EQUAL | EXACT_EQUAL | NOT_EQUAL | '<' | '>' | LESS_EQUAL | GREATER_EQUAL | '$'
             ;
Sum          : Product
             | Sum '+' Product
             | Sum '-' Product
             ;
Product      : Power
             | Product MulOp Power
             ;
MulOp        : '*' | '/' | '%'
             ;
Power        : Unary
             | Power POWER Unary
             ;
Unary        : Literal
             | Postfix
             | Sign Unary
             | INCREMENT Name
             | INCREMENT Indexed
             | INCREMENT AliasedField
             | INCREMENT SendChain
             | INCREMENT '&' '(' ExprList ')'
             | DECREMENT Name
             | DECREMENT Indexed
             | DECREMENT AliasedField
             | DECREMENT SendChain
             | DECREMENT '&' '(' ExprList ')'
             ;
Sign         : '+' | '-'
             ;
Postfix      : Name
             | Name INCREMENT
             | Name DECREMENT
             | Name '(' ArgList ')'
             | '&' '(' ExprList ')'
             | '&' '(' ExprList ')' INCREMENT
             | '&' '(' ExprList ')' DECREMENT
             | '&' '(' ExprList ')' '(' ArgList ')'
             | Indexed
             | Indexed INCREMENT
             | Indexed DECREMENT
             | Indexed '(' ArgList ')'
             | AliasedField
             | AliasedField INCREMENT
             | AliasedField DECREMENT
             | SendChain
             | SendChain INCREMENT
             | SendChain DECREMENT
             ;
Indexed      : Literal Subscripts
             | Postfix Subscripts
             ;
Subscripts   : '[' ArgList ']'
             | Subscripts '[' ArgList ']'
             ;
AliasedField : AliasPart ALIAS FieldPart
             | AliasPart ALIAS '(' ExprList ')'
             ;
AliasPart    : Name | NUMBER | '(' ExprList ')' | '&' '(' ExprList ')'
             ;
FieldPart    : Name | '&' '(' ExprList ')'
             ;
SendChain    : Receiver Sends
             ;
Receiver     : ':' | NUMBER | STRING | Name | Name '(' ArgList ')' | Indexed | AliasedField
             | '(' ExprList ')'
             ;
Sends        : Send
             | Sends Send
             ;
Send         : ':' FieldPart
             | ':' FieldPart '(' ArgList ')'
             ;
Literal      : NUMBER | REAL | LOGICAL | NIL | STRING | RESERVED
             | '(' ExprList ')'
             | '{' '|' BlockList '|' BlockList '}'
             | '{' '|' '|' BlockList '}'
             | '{' ArrayItems '}'
             ;
Name         : IDENT | MACRO | PATHWORD | PARAMLIST | '@' IDENT | '@' MACRO | '@' PATHWORD
             ;
BlockList    : Assignment
             | BlockList ',' Assignment
             ;
ArrayItems   : %empty
             | Assignment
             | ArrayItems ',' Assignment
             | ArrayItems ','
             ;
ArgList      : %empty
             | Assignment
             | ArgList ',' Assignment
             | ArgList ','
             ;

%%

namespace qvpp {

namespace {
constexpr bool SameCode(int parser, int scanner) { return parser == scanner; }
}  // namespace

static_assert(SameCode(TK_NUMBER, TOK_NUMBER) && SameCode(TK_PARAMLIST, TOK_PARAMLIST) &&
                  SameCode(TK_ASSIGN, TOK_ASSIGN) && SameCode(TK_POWER_ASSIGN, TOK_POWER_ASSIGN) &&
                  SameCode(TK_OR, TOK_OR) && SameCode(TK_NOT, TOK_NOT) && SameCode(TK_ALIAS, TOK_ALIAS),
              "token codes of the scanner and the parser differ");

int ExprParse() {
  ExprScanState& s = Ctx().scan;
  ++s.parses;
  s.parseStatus = qvppExprparse();
  return s.parseStatus == 0 ? 0 : 1;
}

}  // namespace qvpp
