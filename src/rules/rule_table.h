// Definitions of one family in definition order, indexed by their first
// pattern element; the newest definition of a key is found first.
#pragma once
#include <cstdint>

#include "text/char_class.h"

namespace qvpp {

struct PatternNode;
struct Rule;

struct RuleEntry {
  PatternNode* key;  // first node of the rule's match list (owned by the rule)
  Rule* rule;        // owned
  int32_t active;    // 1 when stored, 0 after #undef
  RuleEntry* next;   // newer
  RuleEntry* prev;   // older
  RuleEntry* olderSameStart;  // next older entry whose key starts with the same folded character
  uint16_t startBucket;       // that folded character; KEY_START_NONE for keys that match nothing
  RuleEntry* newerSame;       // nearest newer entry whose match pattern is the same, or null
  uint64_t failedWalk;        // last candidate walk in which it matched nothing
  uint64_t content;           // digest of the rule's kind and patterns (RuleTableFingerprint)
};

constexpr uint16_t KEY_START_NONE = 256;

struct KeySlot {
  PatternNode* key;   // key node of the entry that created the slot
  RuleEntry* entry;   // the entry the slot currently designates (newest equal key)
  uint32_t smaller;   // slot index of the subtree below, 0 if none
  uint32_t larger;    // slot index of the subtree above, 0 if none
};

struct KeyIndex {
  KeySlot* slots;
  uint32_t root;       // 0 = empty tree
  uint32_t nextFree;   // next slot to hand out; slot 0 is never used
  uint32_t lastUsable; // capacity - 1
  uint32_t capacity;
};

// Key filter: one bit per (first, second) character pair of the texts some
// key could compare equal to or match. A text's pair is its folded first
// character and, when its first two characters are identifier characters, the
// folded second one, else KEY_PAIR_NONWORD. A text whose bit is clear finds no
// key, so most words of a line are turned away without walking the index.
constexpr uint32_t KEY_PAIR_NONWORD = 256;
constexpr uint32_t KEY_PAIR_COUNT = 256 * 257;

// Lookups of whole tokens remembered: the token stages look the same few
// words up again and again, and what the index finds for a token depends on
// its text alone. Any insert forgets them all (the stamp moves on); #undef
// changes no lookup, only the entry's flag, which is read afresh.
constexpr uint32_t TOKEN_CACHE_SLOTS = 256;
constexpr uint32_t TOKEN_CACHE_TEXT = 24;  // longest token remembered, terminator included

struct TokenCacheSlot {
  char text[TOKEN_CACHE_TEXT];  // the token looked up
  RuleEntry* entry;             // what the index found for it, or null
  uint32_t stamp;               // the table's stamp when stored; another stamp: empty
};

struct RuleTable {
  RuleEntry* first;  // oldest
  RuleEntry* last;   // newest
  KeyIndex index;
  RuleEntry* newestByStart[256];  // newest entry per folded first character of its key
  uint8_t startBytes[256];                        // 1 for the bytes (either case) the filter's pairs begin with
  uint8_t startList[256];                         // those bytes, in the order they were added
  uint16_t startCount;                            // how many there are
  uint64_t keyPairs[(KEY_PAIR_COUNT + 63) / 64];  // the key filter
  uint32_t cacheStamp;                            // stamp of the valid token cache slots
  uint64_t walk;                                  // candidate walks begun (FirstCandidate)
  TokenCacheSlot tokenCache[TOKEN_CACHE_SLOTS];   // remembered token lookups
  uint32_t entryCount;                            // entries listed, active or not
  uint32_t version;                               // moves on with every insert and #undef
  uint32_t fingerprintVersion;                    // version the fingerprint below was taken at
  uint64_t fingerprint;                           // RuleTableFingerprint at that version
};

constexpr uint32_t KEY_INDEX_GROWTH = 512;  // initial slots and growth step

RuleTable* RuleTableCreate();
int RuleTableInsert(RuleTable* table, PatternNode* key, Rule* rule);
RuleEntry* RuleTableFind(RuleTable* table, const char* text);
int IsDefined(RuleTable* table, const char* text);
int Undefine(RuleTable* table, const char* text);
// 0 when no key of the table can compare equal to or match a text that
// begins with the first length characters of text (a whole token, or, for
// length 2 or more, a NUL-terminated text); 1 when one may. Inline: the token
// stages ask it for every token.
inline int RuleTableMayFind(const RuleTable* table, const char* text, uint32_t length) {
  if (length == 0) return 1;  // nothing known about the text: only the walk can tell
  if (!table->startBytes[UChar(text[0])]) return 0;
  const auto first = static_cast<uint32_t>(ToUpper(UChar(text[0])));
  uint32_t second = KEY_PAIR_NONWORD;
  if (length >= 2 && IsIdentChar(UChar(text[0])) && IsIdentChar(UChar(text[1])))
    second = static_cast<uint32_t>(ToUpper(UChar(text[1])));
  const uint32_t bit = first * 257 + second;
  return static_cast<int>((table->keyPairs[bit / 64] >> (bit % 64)) & 1);
}
// RuleTableMayFind for a token that may begin at p inside a text, whatever
// its length: a digit's token ends before the letters that follow it.
inline int RuleTableMayFindAt(const RuleTable* table, const char* p) {
  return RuleTableMayFind(table, p, 2) || (IsDigit(UChar(p[0])) && RuleTableMayFind(table, p, 1));
}

// A digest of everything the table's lookups and candidate walks depend on.
// A walk starts at the entry a slot of the key index designates and goes on
// through the entries older than it: the digest takes the slots in the order
// they were made, each with its key, its entry, and the rules of the entries
// older than that one, newest first, each rule once (with whether its entry is
// active). A rule met again in a walk is tried where its first entry was, on
// the same text, and fails there as that one did; so a file read again, which
// defines its rules again, leaves the digest as it was once every walk meets
// its rules twice. Two tables of one digest find the same rules for every
// text, in the same order, up to such repetitions.
uint64_t RuleTableFingerprint(RuleTable* table);

Rule* FirstCandidate(RuleTable* table, const char* text, RuleEntry** cursor);
// FirstCandidate for a text that is one whole token (NUL-terminated), as the
// token stages look up: the same result, remembered.
Rule* FirstCandidateToken(RuleTable* table, const char* token, RuleEntry** cursor);
Rule* NextCandidate(RuleTable* table, const char* text, RuleEntry** cursor);
void RuleTableRelease(RuleTable** table);

}  // namespace qvpp
