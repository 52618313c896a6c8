// State of the expression scanner, held in the context.
#pragma once
#include <cstdint>

namespace qvpp {

// Text being measured, the ";" appended to it and a NUL; so a text of at most
// SCAN_TEXT_MAX characters can be measured.
constexpr uint32_t SCAN_BUFFER_SIZE = 4096;
constexpr uint32_t SCAN_TEXT_MAX = SCAN_BUFFER_SIZE - 2;
// Every token but the last end token covers at least one character of the
// input, so a parse hands out at most this many.
constexpr uint32_t SCAN_TOKENS_MAX = SCAN_BUFFER_SIZE + 1;
// Bytes handed to the scanner by the first read of a parse.
constexpr uint32_t SCAN_FIRST_CHUNK = 64;
// The kinds of runs of characters the scanner walks once and keeps (RunKind).
constexpr uint32_t SCAN_RUN_KINDS = 5;
// Where the k-th read of a parse ends (from 0): the first four read 64
// characters each, every later one a quarter of all read before it, so 64,
// 128, 192, 256, 320, 400, 500, 625, ...; every parse reads up to these
// offsets. A parse that read past 256 characters was handed at most a
// quarter more than it read.
constexpr uint32_t SCAN_READS = 24;
struct ScanReadEnds {
  uint32_t at[SCAN_READS];
  constexpr ScanReadEnds() : at() {
    uint32_t end = SCAN_FIRST_CHUNK;
    for (uint32_t k = 0; k < SCAN_READS; ++k) {
      at[k] = end;
      end += end / 4 > SCAN_FIRST_CHUNK ? end / 4 : SCAN_FIRST_CHUNK;
    }
  }
};
inline constexpr ScanReadEnds kScanReadEnds{};
constexpr uint32_t ScanReadEnd(uint32_t k) { return k < SCAN_READS ? kScanReadEnds.at[k] : UINT32_MAX; }
static_assert(ScanReadEnd(SCAN_READS - 1) > SCAN_BUFFER_SIZE, "the reads cover the scan buffer");

// A token the parser was handed, as the shortening of a text needs it.
struct ScanMark {
  uint32_t end;       // token end after it
  uint32_t reach;     // furthest offset any match up to and including it covered
  int32_t depth;      // "(", "{" and "[" tokens so far minus ")", "}" and "]" tokens
  int32_t inBracket;  // the scanner is left in the bracket-string condition
  int32_t code;       // the token's code
};

// "(", "{" and "[" tokens.
constexpr bool IsOpenerToken(int code) { return code == '(' || code == '{' || code == '['; }

// An opener token outside the bracket-string condition whose match looked no
// further than itself: the scanner goes on after it alike in any text that
// holds the same characters from there.
inline bool OpenerAlone(const ScanMark& m) { return IsOpenerToken(m.code) && !m.inBracket && m.reach == m.end; }

// An opener that a parse over a tail of the group scope's text took and no
// later token of it closed, with what the parser held once it had taken it.
struct OpenBracket {
  uint32_t end;    // offset after it in the scope's text
  int32_t state;   // the parser's state
  int32_t stack;   // and the number of states on its stack
};

// No offset from which a parse relied on there being no "]" to the end of its text.
constexpr uint32_t NO_LACK = UINT32_MAX;

// An extent measured earlier, with the characters its parse depended on: the
// same characters give the same extent wherever they are found again (a line
// rewritten by a pass moves the unchanged text, an included file repeats it).
// An entry is filed under a key of the text's first characters, as many of
// them as it depended on at least, counted in the scanner's reads (so texts
// that start alike for longer than one read, such as the places along a text
// that repeats itself, are told apart), or, when it depended on the end, under
// the key of the first read and the length; its characters are kept once, in
// a ring that later entries overwrite.
struct ExtentMemoEntry {
  uint64_t key;     // what it is filed under, 0 for an empty entry
  uint64_t at;      // where its characters went in the ring, counted from the first write ever
  uint32_t seen;    // leading positions the parse depended on (the end counts as one)
  uint32_t length;  // the text's length, which counts when seen reaches past it
  uint32_t end;     // the extent, trailing blanks dropped
  int32_t element;  // measured as a list element (else as an expression)
  uint32_t open;    // of a list element that took a group with a gap: its opener (seen: what
                    // the parse depended on), else NO_GROUP
  uint32_t lack;    // the parse relied on no "]" from here to the end of the text (NO_LACK: did not)
};
// Of texts of one first key, the levels past the first that entries were
// filed at, and where the last such entry's characters went in the ring:
// recalls look at no other, nor at any once the ring has overwritten that entry.
struct ExtentDepthHint {
  uint64_t first;   // the first key, 0 for none
  uint64_t at;
  uint32_t levels;  // bit per level
};
constexpr uint32_t EXTENT_MEMO_WAYS = 4;     // entries filed under keys of one set
constexpr uint32_t EXTENT_MEMO_SETS = 4096;
constexpr uint32_t EXTENT_RING_SIZE = 1u << 22;
// Levels of keys: the first is of the scanner's first read, each next one of
// as many more characters as its next read hands it, as far as a text fits.
constexpr uint32_t EXTENT_KEY_LEVELS = 16;  // 64, 128, 192, ... 2977 and 3721 characters
static_assert(ScanReadEnd(EXTENT_KEY_LEVELS - 1) <= SCAN_TEXT_MAX && ScanReadEnd(EXTENT_KEY_LEVELS) > SCAN_TEXT_MAX,
              "the deepest level is the last a text reaches");
static_assert(EXTENT_RING_SIZE > SCAN_TEXT_MAX, "a ring holds the longest dependence");

struct ExprScanState {
  char buffer[SCAN_BUFFER_SIZE];  // ScanBuffer: a text and ";" for BeginScan (the finders read in place)
  const char* source;             // where the scanner reads: the caller's text or buffer
  uint32_t sourceLength;          // characters read from source; ";" from there to the limit
  uint32_t cursor;                // read cursor: next offset handed to the scanner
  uint32_t limit;                 // read limit: the scanner's input ends here
  uint32_t tokenStart;            // offset of the most recent token
  uint32_t tokenEnd;              // offset after it
  uint32_t reach;                 // furthest offset any match of this parse covered
  int operandExpected;            // next token begins an operand ("[" opens a string)
  int restart;                    // ResetScanner asked for a clean scanner state
  void* scanner;                  // generated scanner's own state, created on first use
  int recording;                  // tokens of this parse go to marks
  int32_t depth;                  // opening minus closing bracket tokens so far
  uint32_t markCount;             // tokens recorded in marks
  ScanMark marks[SCAN_TOKENS_MAX];  // the tokens of the measurement's first parse
  uint32_t parses;                // parses run so far; wraps (tests compare counts)
  uint32_t tokens;                // tokens handed to the parser so far; wraps (tests compare counts)
  int parseStatus;                // what the generated parser returned last: 0, 1 (no parse) or 2 (stack full)
  // The parser's state and the number of states on its stack once it had
  // taken each token of the marks (as it asked for the next one).
  int32_t parserState[SCAN_TOKENS_MAX];
  int32_t parserStack[SCAN_TOKENS_MAX];
  uint32_t pathRunEnd;            // end of the run of path characters last looked at
  int pathRunSlash;               // that run is followed by a backslash
  // Of the runs of path characters, of path characters and backslashes, of
  // name characters, of dotted word characters and of name characters and
  // "$" (RunKind), the last walked in this text: where it began, where it
  // ended, the scan length it was walked within, and where its first "."
  // stands (its end for none). The cuts of a text that ShrinkToExpression
  // parses share them.
  uint32_t runFrom[SCAN_RUN_KINDS];
  uint32_t runEnd[SCAN_RUN_KINDS];
  uint32_t runWithin[SCAN_RUN_KINDS];
  uint32_t runDot[SCAN_RUN_KINDS];
  // Of ".OR.", ".AND." and ".NOT.": where the last search for the next one
  // in a dotted run began and where it stopped, and where it found one (the
  // place it stopped for none). When operatorScoped, these are offsets in
  // the group scope's text, which the source lies in from operatorBase on:
  // the parses of its tails share them.
  uint32_t operatorFrom[3];
  uint32_t operatorTo[3];
  uint32_t operatorAt[3];
  uint32_t operatorBase;
  int operatorScoped;
  uint32_t closerFrom[3];         // where the search for the next ', " and ] began
  uint32_t closerAt[3];           // the ', " and ] found there, or the source length for none
  uint32_t seen;                  // leading positions this parse depended on so far
  // Where this parse (the first of a measurement) relied from on there being
  // no "]" up to the end of its text, a "[" having opened no bracket string
  // for want of one; those characters are not in seen. NO_LACK: it did not.
  uint32_t bracketLack;
  int32_t lastCode;               // code of the token handed to the parser last
  uint32_t seenAll;               // the same over every parse of a list element's measurement
  ExtentMemoEntry extentMemo[EXTENT_MEMO_SETS * EXTENT_MEMO_WAYS];  // extents measured before
  ExtentDepthHint extentDepth[EXTENT_MEMO_SETS];  // how deep recalls look, by the first key
  char extentRing[EXTENT_RING_SIZE];  // the characters they depended on
  uint64_t extentRingAt;              // characters written to the ring so far
  uint32_t extentVictim;              // turns the way an entry replaces in a full set
  // The text that stays as it is while it is searched (SetGroupScope), and
  // of each of ")", "}", "]", ">" and ";" where a search of it for the next
  // one began and what it found (the text's length for none).
  const char* groupScope;
  uint32_t groupScopeLength;
  uint32_t groupFrom[5];
  uint32_t groupAt[5];
  // Of the group scope's text: the first parse of a list element over a
  // tail of it from openFrom on that failed at a token (not with its stack
  // full; none: UINT32_MAX), that token, what the parse depended on, the
  // openers no token it took after them closed (in order), and where a ")",
  // "}" or "]" up to the failed token's end that is not a closer token of its
  // own stands last (the offset after it; 0: none); offsets in the scope's
  // text. The first parse of a list element over a later tail (openArmed,
  // from openBase on) looks for its openers there (from openNext on) and
  // stops after one it finds (openStop: the offset in its text after that
  // opener; 0: none).
  uint32_t openFrom;
  uint32_t openCount;
  uint32_t openUnsafe;
  uint32_t openFailStart;
  uint32_t openFailEnd;
  uint32_t openFailReach;
  int32_t openFailCode;
  uint32_t openSeen;
  uint32_t openLack;  // its bracketLack, in the scope's text
  OpenBracket open[SCAN_TOKENS_MAX];
  int openArmed;
  uint32_t openBase;
  uint32_t openNext;
  uint32_t openStop;
};

}  // namespace qvpp
