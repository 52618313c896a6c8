// Definitions of one family in definition order, indexed by their first
// pattern element; the newest definition of a key is found first.
#pragma once
#include <cstdint>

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

struct RuleTable {
  RuleEntry* first;  // oldest
  RuleEntry* last;   // newest
  KeyIndex index;
  RuleEntry* newestByStart[256];  // newest entry per folded first character of its key
  uint64_t keyPairs[(KEY_PAIR_COUNT + 63) / 64];  // the key filter
};

constexpr uint32_t KEY_INDEX_GROWTH = 512;  // initial slots and growth step

RuleTable* RuleTableCreate();
int RuleTableInsert(RuleTable* table, PatternNode* key, Rule* rule);
RuleEntry* RuleTableFind(RuleTable* table, const char* text);
int IsDefined(RuleTable* table, const char* text);
int Undefine(RuleTable* table, const char* text);
// 0 when no key of the table can compare equal to or match a text that
// begins with the first length characters of text (a whole token, or, for
// length 2 or more, a NUL-terminated text); 1 when one may.
int RuleTableMayFind(const RuleTable* table, const char* text, uint32_t length);
Rule* FirstCandidate(RuleTable* table, const char* text, RuleEntry** cursor);
Rule* NextCandidate(RuleTable* table, const char* text, RuleEntry** cursor);
void RuleTableRelease(RuleTable** table);

}  // namespace qvpp
