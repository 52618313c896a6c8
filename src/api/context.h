// All preprocessor state: one process-wide record, serialised by its lock.
#pragma once
#include <cstdint>

#include "api/switches.h"
#include "exprscan/scan_state.h"
#include "input/logical_lines.h"
#include "rules/match_markers.h"
#include "translate/line_cache.h"

namespace qvpp {

struct PlatformMutex;
struct RuleTable;
struct OutputFile;
struct PatternList;
struct PatternNode;

constexpr int INCLUDE_DIR_MAX = 128;
constexpr int INCLUDE_DEPTH_MAX = 16;
constexpr int TRANSLATION_LIMIT = 512;
constexpr uint32_t FILE_NAME_SIZE = 256;
constexpr uint32_t PATH_BUFFER_SIZE = 1024;
constexpr uint32_t CAPTURE_LOG_SIZE = 256;
constexpr uint32_t CAPTURE_ARENA_SIZE = 65536;

// A block of capture memory taken when the arena in the Context is full.
struct CaptureChunk {
  CaptureChunk* next;  // the chunk taken before it
  uint32_t size;       // usable bytes after the header
  uint32_t used;       // bytes handed out
};

// A token of a token stage's walk that rules were tried on without a match,
// and what those attempts depended on, as offsets in the line (MatchReach).
struct TriedToken {
  uint32_t at;        // the token
  uint32_t read;      // the characters before it were read
  uint32_t endsFrom;  // the line was found to end at or after it
  uint32_t endsBy;    // and at or before it
  uint32_t gapFrom;   // but for the gap [gapFrom, gapTo) (none: gapTo is UINT32_MAX),
  uint32_t gapTo;     // where only neither gapCloser nor a ";" was found
  uint8_t gapCloser;
  bool windowed;      // a change that shortens the line counts as read (MatchReach::windowed)
  uint32_t absent;    // and the rest of the line to lack what these of its log's absences name (bit i: absences[i])
  uint32_t resume;    // where the walk goes on after it, when not after the token (0): a rule matched less
                      // than the token, but its result could not be written
};
constexpr uint32_t TRIED_TOKENS_KEPT = LINE_BUFFER_SIZE;

// A word, or a character, that some rules tried on a token need from there
// on and did not find (often enough): the token is known to fail only while
// no change brings it in.
struct TriedAbsence {
  const char* word;  // a rule's demand or counted word or a follower word; null for the character
  uint32_t length;   // its characters looked for
  uint8_t ch;        // a rule's demand character, when word is null
  uint32_t more;     // the fewest more of it some token needs
};
constexpr uint32_t TRIED_ABSENCES_KEPT = 32;  // the bits of TriedToken::absent

// A rule's attempt on a token of a stage's walk that failed, or its probe
// whose run of optional clauses took up the sweep of another attempt
// (JoinNote), as offsets in the line: the next walk knows it fails, or
// resumes the probe there, while the line is unchanged up to where it read
// and lacks still what it found missing.
constexpr uint32_t ATTEMPT_LACK_WORDS = 2;
struct TriedAttempt {
  const void* rule;          // the rule tried; null: the slot is empty
  const PatternNode* first;  // the run's first clause; null: the attempt failed
  uint32_t walk;             // the log's walk that made it or last used it
  uint32_t at;               // the token
  uint32_t runAt;            // where the run began
  uint32_t joinAt;           // where it took the sweep up
  uint32_t read;             // what it read (a probe: before the sweep), and found of the line's end
  uint32_t endsFrom;
  uint32_t endsBy;           // UINT32_MAX: no bound
  uint8_t lackCount;         // characters and words found nowhere further on
  uint8_t lacks[5];
  uint32_t lackWordCount;
  const char* lackWords[ATTEMPT_LACK_WORDS];
  uint32_t lackWordLengths[ATTEMPT_LACK_WORDS];
};
constexpr uint32_t TRIED_ATTEMPTS = 4096;

// Whether the line from some place on holds characters and words, asked
// once each on a walk.
struct TailHolds {
  static constexpr uint32_t WORDS = 8;
  uint8_t asked[32];  // bit c: character c was looked for
  uint8_t held[32];   // and found
  uint32_t wordCount;
  const char* words[WORDS];
  uint32_t wordLengths[WORDS];
  bool wordHeld[WORDS];
};

// The tried tokens of one stage's walks over the current line, ascending,
// with the absences they rely on. The walk's place splits them: those behind
// it are tokens[0, count), those ahead tokens[ahead, TRIED_TOKENS_KEPT), so
// that tokens noted at the place and tokens passed over move one entry each.
// One more token than the log holds ends it: from there on every token
// counts as changed. From wholeFrom on, every token the walk would look up
// has its entry: the walk that noted them went on to the line's end; so also
// from coverFrom up to coverTo (where the walks that noted them began and
// ended).
struct TriedLog {
  uint32_t count;
  uint32_t ahead;
  uint32_t endedAt;    // offset of the token that ended the log, or UINT32_MAX
  uint32_t wholeFrom;  // offset, or UINT32_MAX: not known
  uint32_t coverFrom;  // every token from it up to before coverTo has its entry
  uint32_t coverTo;
  uint32_t absenceCount;
  TriedAbsence absences[TRIED_ABSENCES_KEPT];
  TriedToken tokens[TRIED_TOKENS_KEPT];
  // Attempts of the last walk: the line is as that walk left it before
  // unchangedBefore (changedFrom: where the changes since began), and what
  // it holds from there on is looked up in tail.
  uint32_t walks;
  uint32_t changedFrom;
  uint32_t unchangedBefore;
  TailHolds tail;
  TriedAttempt attempts[TRIED_ATTEMPTS];
};

// Statements the command stage found no rule for, with the table they were
// tried against (and its stamp, which every definition moves on): while it
// stays as it is, the stage passes over them on every pass. Kept per line.
struct StatementMemo {
  static constexpr uint32_t SLOTS = 256;                    // at most half of them filled
  static constexpr uint32_t TEXT_SIZE = 4 * LINE_BUFFER_SIZE; // their texts, side by side
  struct Slot {
    uint64_t hash;
    uint32_t at;      // text offset
    uint32_t length;
    uint32_t stamp;   // the memo's stamp when filled; another: empty
  };
  const RuleTable* table;
  uint32_t tableStamp;
  uint32_t stamp;
  uint32_t count;
  uint32_t used;
  Slot slots[SLOTS];
  char text[TEXT_SIZE];
};

// Plug-in hook: statement text in, optional replacement out; 1 replace, 2 write as is.
extern "C" typedef int (*LineHookFn)(const char* text, const char** replacement);

struct Context {
  PlatformMutex* lock;                 // present while installed
  RuleTable* defines;                  // #define and predefined symbols
  RuleTable* translates;               // #translate, #xtranslate
  RuleTable* commands;                 // #command, #xcommand
  OutputFile* mainOutput;              // the run's output, released by the entry point
  OutputFile* currentOutput;           // where every writer appends
  char currentFileName[FILE_NAME_SIZE];// file of messages and including file of #include
  int32_t currentLine;                 // message line where no source is at hand
  int32_t includeDepth;                // open #include levels
  char* includeDirs[INCLUDE_DIR_MAX];  // owned copies, registration order
  int32_t includeDirCount;
  int32_t optionDepth;                 // optional-clause depth shared by the pattern compilers
  SwitchEntry switches[SWITCH_COUNT];
  char indent[INDENT_BUFFER_SIZE];     // blanks before the current statement
  uint32_t indentLength;
  char lineA[LINE_BUFFER_SIZE];        // current text of the line
  char lineB[LINE_BUFFER_SIZE];        // output of each stage
  char lineC[LINE_BUFFER_SIZE];        // the line before the first stage
  char lineD[LINE_BUFFER_SIZE];        // PendingDirective
  char lineE[LINE_BUFFER_SIZE];        // statement buffer of the command stage
  char markerBuf[LINE_BUFFER_SIZE];    // matcher: marker or list element text
  char listBuf[LINE_BUFFER_SIZE];      // matcher: a list's elements and commas
  char cutBuf[LINE_BUFFER_SIZE];       // results: copy of a macro variable's name
  char followerBuf[LINE_BUFFER_SIZE];  // matcher: expression measured by a follower walk step
  FollowerMemo followerMemo;           // matcher: follower searches over the text of the open scope
  uint16_t walkStarts[LINE_BUFFER_SIZE]; // driver: offsets of the tokens of the line's walk, ascending
  uint32_t walkStartCount;             // entries in walkStarts
  bool walkStartsWhole;                // they are every token of the line the last walk was over
  uint16_t walkTail[LINE_BUFFER_SIZE]; // driver: walkStarts after the last change, where they moved to
  TriedLog triedDefines;               // driver: tokens the define stage tried in vain
  TriedLog triedTranslates;            // driver: the same for the translate stage
  StatementMemo commandMisses;         // driver: statements the command stage found no rule for
  LineCache lineCache;                 // driver: lines of many passes, what the stages made of them
  uint64_t textsCounted;               // driver: texts whose rules' demands were counted (TextMemo)
  uint32_t tokensTried;                // driver: tokens whose rules were tried; wraps (tests compare counts)
  uint32_t tokensLookedUp;             // driver: tokens the token stages looked up; wraps (tests compare counts)
  uint32_t tokensPassedOver;           // driver: tokens the token stages passed over unwalked; wraps
  uint32_t wordSearches;               // driver: searches for the words rules demand; wraps (tests compare counts)
  uint32_t clauseSweepSteps;           // matcher: places a run of optional clauses was tried at; wraps
  uint32_t ruleAttempts;               // driver: patterns matched at a token, not known from the last walk; wraps
  ExprScanState scan;                  // expression scanner and parser state
  PatternList* captureOwner;           // match pattern of the attempt in progress, or null
  PatternNode* captureLog[CAPTURE_LOG_SIZE]; // nodes given capture lists in that attempt
  uint32_t captureLogCount;            // entries in captureLog
  bool captureLogFull;                 // more were given than the log holds
  bool capturePooling;                 // the attempt's capture lists come from the arena
  uint32_t captureArenaUsed;           // bytes of captureArena handed out
  CaptureChunk* captureChunks;         // chunks beyond the arena, newest first
  CaptureChunk* captureSpare;          // a chunk of the least size kept for the next attempt, or null
  alignas(16) char captureArena[CAPTURE_ARENA_SIZE]; // capture lists of the attempt, freed together
  LineHookFn lineHook;                 // plug-in hook or null
  void* hookLibrary;                   // its library; never unloaded
  // Printed diagnostics: process-wide, never reset by install or uninstall.
  int32_t errorCount;                  // errors printed so far, fatal prints included
  int32_t warningCount;                // warnings printed so far
  int32_t errorLimit;                  // a printed error beyond it ends the process
  uint32_t reportsMade;                // errors, fatal errors and warnings reported, printed or not; wraps
  void* messageModule;                 // the message library once found; kept
};

// The one record, defined in context.cpp; reach it through Ctx() only.
extern Context gContext;

// The one accessor; inline, since nearly every operation asks for it.
inline Context& Ctx() { return gContext; }

}  // namespace qvpp
