#include "rules/rule_table.h"

#include <cstring>

#include "diag/alloc.h"
#include "rules/keyword.h"
#include "rules/rule_model.h"
#include "text/char_class.h"

namespace qvpp {

// The index is a binary search tree whose shape follows definition order and
// is never rebalanced. The keyword comparison is no strict total order: a
// #command key compares equal to every abbreviation of itself, so DISPLAY and
// DIR both compare equal to the text DI, and which of them a lookup finds
// depends on which one the walk meets first. Rebalancing would change that.

namespace {

bool KeyIndexInit(KeyIndex* index, uint32_t capacity) {
  std::memset(index, 0, sizeof(*index));
  if (capacity < 2) return false;
  index->slots = static_cast<KeySlot*>(CheckedAllocZero(capacity, sizeof(KeySlot)));
  index->capacity = capacity;
  index->lastUsable = capacity - 1;
  index->nextFree = 1;  // slot 0 stays zero: index 0 means no node
  return true;
}

uint32_t KeyIndexTakeSlot(KeyIndex* index, PatternNode* key, RuleEntry* entry) {
  if (index->nextFree > index->lastUsable) {
    uint32_t grown = index->capacity + KEY_INDEX_GROWTH;
    index->slots = static_cast<KeySlot*>(CheckedRealloc(index->slots, static_cast<size_t>(grown) * sizeof(KeySlot)));
    std::memset(index->slots + index->capacity, 0, static_cast<size_t>(KEY_INDEX_GROWTH) * sizeof(KeySlot));
    index->capacity = grown;
    index->lastUsable = grown - 1;
  }
  uint32_t slot = index->nextFree++;
  index->slots[slot].key = key;
  index->slots[slot].entry = entry;
  return slot;
}

// The text a key is inserted under: what a statement holds where the key stands.
const char* KeyText(const PatternNode* key, char* one) {
  if (NodeKind(key) != PAT_CHAR) return key->value.text ? key->value.text : "";
  switch (key->value.ch) {
    case TOK_ASSIGN: return ":=";
    case TOK_TRUE: return ".t.";
    case TOK_FALSE: return ".f.";
    case TOK_AND: return ".and.";
    case TOK_OR: return ".or.";
    case TOK_NOT: return ".not.";
    default:
      one[0] = static_cast<char>(key->value.ch & 0xFF);
      one[1] = 0;
      return one;
  }
}

void KeyIndexInsert(KeyIndex* index, PatternNode* key, RuleEntry* entry) {
  if (index->root == 0) {
    index->root = KeyIndexTakeSlot(index, key, entry);
    return;
  }
  char one[2];
  const char* text = KeyText(key, one);
  uint32_t at = index->root;
  for (;;) {
    int c = Compare(index->slots[at].key, text);
    if (c == 0) {
      index->slots[at].entry = entry;  // the newer definition wins; the older stays listed
      return;
    }
    uint32_t next = c > 0 ? index->slots[at].smaller : index->slots[at].larger;
    if (next == 0) {
      uint32_t slot = KeyIndexTakeSlot(index, key, entry);  // may move the slot array
      if (c > 0)
        index->slots[at].smaller = slot;
      else
        index->slots[at].larger = slot;
      return;
    }
    at = next;
  }
}

RuleEntry* KeyIndexLookup(const KeyIndex* index, const char* text) {
  uint32_t at = index->root;
  while (at != 0) {
    const KeySlot& slot = index->slots[at];
    int c = Compare(slot.key, text);
    if (c == 0) return slot.entry;
    at = c > 0 ? slot.smaller : slot.larger;
  }
  return nullptr;
}

// Folded first character every text a key matches begins with, or
// KEY_START_NONE for node kinds that match no text.
uint16_t KeyStart(const PatternNode* key) {
  switch (NodeKind(key)) {
    case PAT_CHAR:
      if (key->value.ch == TOK_ASSIGN) return ':';
      if (key->value.ch >= TOK_TRUE && key->value.ch <= TOK_NOT) return '.';
      if (key->value.ch < 256) return static_cast<uint16_t>(ToUpper(static_cast<int>(key->value.ch)));
      return KEY_START_NONE;
    case PAT_STRING:
    case PAT_LIST:
    case PAT_IDENT:
      return key->value.text ? static_cast<uint16_t>(ToUpper(UChar(key->value.text[0]))) : KEY_START_NONE;
    default:
      return KEY_START_NONE;
  }
}

uint16_t TextStart(const char* text) { return static_cast<uint16_t>(ToUpper(UChar(text[0]))); }

}  // namespace

RuleTable* RuleTableCreate() {
  auto* table = static_cast<RuleTable*>(CheckedAllocZero(1, sizeof(RuleTable)));
  KeyIndexInit(&table->index, KEY_INDEX_GROWTH);
  return table;
}

int RuleTableInsert(RuleTable* table, PatternNode* key, Rule* rule) {
  if (!table || !key) return 0;
  auto* entry = static_cast<RuleEntry*>(CheckedAllocZero(1, sizeof(RuleEntry)));
  entry->key = key;
  entry->rule = rule;
  entry->active = 1;
  entry->prev = table->last;
  if (table->last)
    table->last->next = entry;
  else
    table->first = entry;
  table->last = entry;
  entry->startBucket = KeyStart(key);
  if (entry->startBucket != KEY_START_NONE) {
    entry->olderSameStart = table->newestByStart[entry->startBucket];
    table->newestByStart[entry->startBucket] = entry;
  }
  KeyIndexInsert(&table->index, key, entry);
  return 1;
}

RuleEntry* RuleTableFind(RuleTable* table, const char* text) {
  if (!table || !text) return nullptr;
  return KeyIndexLookup(&table->index, text);
}

int IsDefined(RuleTable* table, const char* text) {
  RuleEntry* entry = RuleTableFind(table, text);
  return entry ? entry->active : 0;
}

int Undefine(RuleTable* table, const char* text) {
  RuleEntry* entry = RuleTableFind(table, text);
  if (!entry) return 0;
  entry->active = 0;
  return 1;
}

Rule* FirstCandidate(RuleTable* table, const char* text, RuleEntry** cursor) {
  RuleEntry* entry = RuleTableFind(table, text);
  if (cursor) *cursor = entry;
  return entry && entry->active ? entry->rule : nullptr;
}

// Older definitions whose key matches the text, newest first. Only keys that
// begin with the text's first character (folded) can match it, so the walk
// follows that character's chain instead of the whole definition list.
Rule* NextCandidate(RuleTable* table, const char* text, RuleEntry** cursor) {
  if (!table || !text || !cursor) {
    if (cursor) *cursor = nullptr;
    return nullptr;
  }
  uint16_t start = TextStart(text);
  RuleEntry* entry;
  if (!*cursor) {
    entry = table->newestByStart[start];
  } else if ((*cursor)->startBucket == start) {
    entry = (*cursor)->olderSameStart;
  } else {
    entry = (*cursor)->prev;
    while (entry && entry->startBucket != start) entry = entry->prev;
  }
  for (; entry; entry = entry->olderSameStart) {
    if (entry->active && Matches(entry->key, text)) {
      *cursor = entry;
      return entry->rule;
    }
  }
  *cursor = nullptr;
  return nullptr;
}

void RuleTableRelease(RuleTable** table) {
  if (!table || !*table) return;
  RuleEntry* entry = (*table)->first;
  while (entry) {
    RuleEntry* next = entry->next;
    RuleRelease(entry->rule);
    CheckedFree(entry);
    entry = next;
  }
  CheckedFree((*table)->index.slots);
  CheckedFree(*table);
  *table = nullptr;
}

}  // namespace qvpp
