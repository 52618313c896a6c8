// The one compiled shape of every definition, and of the capture lists the
// matcher builds: PatternList of PatternNode, with Marker records.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvpp {

// Rule kinds: decide the table and the word comparison.
enum RuleKind : uint16_t {
  RK_XTRANSLATE = 0,  // whole word, any case
  RK_TRANSLATE = 1,   // abbreviation to four characters, any case
  RK_XCOMMAND = 2,    // whole word, any case
  RK_COMMAND = 4,     // abbreviation to four characters, any case
  RK_DEFINE = 8,      // exact; also parameter and restricted-word lists
};

// Node kinds: the high byte of PatternNode::type.
enum : uint16_t {
  PAT_CHAR = 0x100,    // value.ch: a character 0-255 or a special token 257-262; 0 = end of statement
  PAT_STRING = 0x200,  // value.text
  PAT_LIST = 0x300,    // value.text: brackets of one list marker's items in a capture list
  PAT_IDENT = 0x400,   // value.text: a non-parameter identifier of a #define body
  PAT_PARAM = 0x800,   // value.text: #define parameter, restricted word, parameter reference
  PAT_MARKER = 0x1000, // value.marker
  OPTION = 0x1100,     // value.list: one optional clause
};
constexpr uint16_t PAT_KIND_MASK = 0xFF00;

// Special PAT_CHAR values.
enum : uint32_t {
  TOK_ASSIGN = 257,  // :=
  TOK_TRUE = 258,    // .T. .Y.
  TOK_FALSE = 259,   // .F. .N.
  TOK_AND = 260,     // .AND.
  TOK_OR = 261,      // .OR.
  TOK_NOT = 262,     // .NOT.
};

// Marker types.
enum : uint8_t {
  MM_REGULAR = 1,
  MM_LIST = 2,
  MM_RESTRICTED = 3,
  MM_WILD = 4,
  MM_WORD = 5,
  RM_REGULAR = 6,
  RM_DUMB_STRINGIFY = 7,
  RM_STRINGIFY = 8,
  RM_SMART_STRINGIFY = 9,
  RM_BLOCKIFY = 10,
  RM_LOGIFY = 11,
};

constexpr int MARKER_NAME_MAX = 16;

struct PatternList;
struct PatternNode;

struct Marker {
  uint8_t type;                   // MM_* or RM_*
  char name[MARKER_NAME_MAX + 1]; // identifier, cut to 16 characters; compared exactly
  PatternList* follow;            // FollowList (types 1-3) or null
  PatternList* words;             // restricted words (type 3) or null
  int32_t released;               // set once released; shared markers go exactly once
};

union PatternValue {
  uint32_t ch;        // PAT_CHAR
  char* text;         // PAT_STRING, PAT_LIST, PAT_IDENT, PAT_PARAM (owned)
  Marker* marker;     // PAT_MARKER (owned, shared by follow-list copies)
  PatternList* list;  // OPTION (owned, shared by follow-list copies)
};

struct PatternNode {
  uint16_t type;        // node kind | rule kind of the owning list
  int16_t minLength;    // shortest accepted abbreviation (words)
  PatternValue value;   // by node kind
  void* link;           // capture list (match marker / parameter), match node (result marker),
                        // parameter node (#define body reference); not owned except capture lists
  PatternNode* parent;  // OPTION whose clause holds this node (match patterns only)
  PatternNode* next;
  PatternNode* prev;
  // Follow-list copies share value.marker / value.list with their original.
  bool sharesValue;
  bool pooled;  // capture memory of the attempt in progress: released with it, never alone
};

inline uint16_t NodeKind(const PatternNode* n) { return n->type & PAT_KIND_MASK; }
inline uint16_t NodeRuleKind(const PatternNode* n) { return n->type & 0xFF; }
inline PatternList* CaptureList(const PatternNode* n) { return static_cast<PatternList*>(n->link); }

struct PatternList {
  uint16_t kind;       // RuleKind given at creation; low byte of every appended node's type
  PatternNode* first;
  PatternNode* last;
  bool pooled;         // a capture list in the attempt's memory: its nodes and texts are too
};

// Characters a rule's pattern needs past its first measured element that are
// looked for in a text (MatchNeedsOf).
constexpr uint32_t RULE_NEEDS = 4;

// What one text held for a rule's demands, kept while that text is walked.
struct TextMemo {
  uint64_t text;          // number of the text it answers for; 0: none
  const char* countFrom;  // demandChar occurs count times from here to the end; null: not counted
  uint32_t count;
  const char* wordFrom;   // demandWord was looked for from here on; null: not looked for
  const char* wordAt;     // and first found here; null when not found
  const char* needFrom[RULE_NEEDS];  // the same for each of needs
  const char* needAt[RULE_NEEDS];
};

struct Rule {
  uint16_t kind;        // RuleKind
  PatternList* match;   // MatchPattern (owned)
  PatternList* result;  // ResultPattern (owned); may be empty, never absent once stored
  // What any text the match pattern accepts must hold (MatchDemandOf), for
  // passing over texts that cannot match untried; counted at the first try.
  bool demandKnown;     // the ones below are counted
  uint8_t demandChar;   // a character the pattern needs demandCount times
  uint16_t countedWordLength; // the characters of countedWord counted (a word node's taken ones)
  uint32_t demandCount; // 0: no such character
  uint32_t leastText;   // fewest bytes of text
  uint32_t countedTimes;      // how often the text must hold countedWord; 0: no such word
  const char* demandWord;     // a word of the pattern the text must hold (MatchDemandWordOf)
  uint32_t demandWordLength;  // how many of its characters; 0: none
  bool probed;                // matched without captures before it captures (driver)
  uint8_t needs[RULE_NEEDS];  // characters the text must hold past a measured element (MatchNeedsOf)
  uint32_t needCount;
  const char* countedWord;    // a word the text must hold many times (MatchDemandWordCountOf)
  TextMemo memo;              // what the text being walked held for these (driver)
};

Rule* RuleCreate(uint16_t kind);
PatternList* ListCreate(uint16_t kind);
Marker* MarkerCreate(uint8_t type);
// Append a node; text kinds copy the text, PAT_MARKER/OPTION store the reference.
PatternNode* ListAppendChar(PatternList* list, uint16_t nodeKind, uint32_t ch);
PatternNode* ListAppendText(PatternList* list, uint16_t nodeKind, const char* text);
// The same for a text whose length the caller knows (length bytes, no NUL among them).
PatternNode* ListAppendTextN(PatternList* list, uint16_t nodeKind, const char* text, size_t length);
PatternNode* ListAppendMarker(PatternList* list, Marker* marker);
PatternNode* ListAppendOption(PatternList* list, PatternList* clause);
// Copy of a node (text copied again; marker or clause shared).
PatternNode* ListAppendCopy(PatternList* list, const PatternNode* node);
void ListSplice(PatternList* dest, PatternList* src);
void ListDropLast(PatternList* list);
void ListUnlink(PatternList* list, PatternNode* node);
void ListInsertAfter(PatternList* list, PatternNode* after, PatternNode* node);
void SetParent(PatternList* clause, PatternNode* option);
PatternNode* FindMatchMarker(PatternList* pattern, const char* name);
PatternNode* FindParameter(PatternList* list, const char* text);
void ClearCaptures(PatternList* pattern);
// Hands back the capture memory kept between attempts (at uninstall).
void ReleaseCaptureSpare();
// The matcher attempt about to run on `match`: clearing its captures then
// releases just the capture lists the attempt created, not a walk of the
// whole pattern.
void BeginCaptureAttempt(PatternList* match);
// Gives node an empty capture list unless it has one.
PatternList* EnsureCaptureList(PatternNode* node);
void ComputeFollowLists(PatternList* pattern);

void NodeRelease(PatternNode* node);
void ListRelease(PatternList* list);
void RuleRelease(Rule* rule);
void MarkerRelease(Marker* marker);

// Owners that release a rule, list or marker under construction on every
// path, the unwinding of a fatal error included. release() hands it over.
template <class T, void (*Free)(T*)>
class ModelHolder {
 public:
  explicit ModelHolder(T* p = nullptr) : p_(p) {}
  ~ModelHolder() { Free(p_); }
  ModelHolder(const ModelHolder&) = delete;
  ModelHolder& operator=(const ModelHolder&) = delete;
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_;
};
using RuleHolder = ModelHolder<Rule, RuleRelease>;
using ListHolder = ModelHolder<PatternList, ListRelease>;
using MarkerHolder = ModelHolder<Marker, MarkerRelease>;

// Clears a match pattern's captures when it goes out of scope. The rules
// outlive runs, so an attempt cut short by a fatal error must not leave its
// captures for the next run's attempts.
class CaptureScope {
 public:
  explicit CaptureScope(PatternList* match) : match_(match) {}
  ~CaptureScope() {
    if (match_) ClearCaptures(match_);
  }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;
  // Hands the captures over to another scope.
  void release() { match_ = nullptr; }

 private:
  PatternList* match_;
};

}  // namespace qvpp
