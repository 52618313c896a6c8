#include "rules/rule_table.h"

#include <cstring>

#include "diag/alloc.h"
#include "rules/keyword.h"
#include "rules/rule_model.h"
#include "text/char_class.h"
#include "text/text_tests.h"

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
  const int leading = LeadingWordLength(text);
  while (at != 0) {
    const KeySlot& slot = index->slots[at];
    int c = CompareLeading(slot.key, text, leading);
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

void AddStartByte(RuleTable* table, uint32_t byte) {
  if (table->startBytes[byte]) return;
  table->startBytes[byte] = 1;
  table->startList[table->startCount++] = static_cast<uint8_t>(byte);
}

void AddKeyPair(RuleTable* table, uint32_t first, uint32_t second) {
  const uint32_t bit = first * 257 + second;
  table->keyPairs[bit / 64] |= uint64_t{1} << (bit % 64);
  AddStartByte(table, first);
  if (first >= 'A' && first <= 'Z') AddStartByte(table, first - 'A' + 'a');
}

void AddKeyPairsAnySecond(RuleTable* table, uint32_t first) {
  for (uint32_t second = 0; second <= KEY_PAIR_NONWORD; ++second) AddKeyPair(table, first, second);
}

// Sets the pairs of every text the key can compare equal to (Compare) or
// match (Matches). Where the comparison does not pin the second character
// down, the key takes every pair of its first character.
void AddKeyFilter(RuleTable* table, const PatternNode* key) {
  const uint16_t kind = NodeKind(key);
  if (kind == PAT_CHAR) {
    const uint32_t value = key->value.ch;
    if (value == TOK_ASSIGN)
      AddKeyPair(table, ':', KEY_PAIR_NONWORD);
    else if (value >= TOK_TRUE && value <= TOK_NOT)
      AddKeyPair(table, '.', KEY_PAIR_NONWORD);
    else
      AddKeyPairsAnySecond(table, static_cast<uint32_t>(ToUpper(static_cast<int>(value & 0xFF))));
    return;
  }
  if (kind != PAT_STRING && kind != PAT_LIST && kind != PAT_IDENT) return;  // compares equal to nothing
  const char* word = key->value.text;
  if (!word) return;
  const auto first = static_cast<uint32_t>(ToUpper(UChar(word[0])));
  const uint16_t ruleKind = NodeRuleKind(key);
  const bool knownKind = ruleKind == RK_XTRANSLATE || ruleKind == RK_XCOMMAND || ruleKind == RK_DEFINE ||
                         ruleKind == RK_TRANSLATE || ruleKind == RK_COMMAND;
  if (!IsIdentChar(UChar(word[0])) || !knownKind) {
    AddKeyPairsAnySecond(table, first);
    return;
  }
  const bool wordSecond = IsIdentChar(UChar(word[1]));
  if (wordSecond) AddKeyPair(table, first, static_cast<uint32_t>(ToUpper(UChar(word[1]))));
  // A text with a one-character leading word is compared on that character
  // alone when the key may be abbreviated to it, or when the key is no longer
  // than one character or stops being a word there.
  const bool abbreviating = ruleKind == RK_TRANSLATE || ruleKind == RK_COMMAND;
  if (abbreviating || !wordSecond || key->minLength < 2) AddKeyPair(table, first, KEY_PAIR_NONWORD);
}

bool MayFindKey(const RuleTable* table, const char* text) { return RuleTableMayFind(table, text, 2); }

bool SameText(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

bool SameList(const PatternList* a, const PatternList* b);

// Two nodes that match the same texts the same way. A marker's follow list
// is not compared: it is derived from the pattern it stands in.
bool SameNode(const PatternNode* a, const PatternNode* b) {
  if (a->type != b->type || a->minLength != b->minLength) return false;
  switch (NodeKind(a)) {
    case PAT_CHAR: return a->value.ch == b->value.ch;
    case PAT_MARKER: {
      const Marker* x = a->value.marker;
      const Marker* y = b->value.marker;
      if (!x || !y) return x == y;
      return x->type == y->type && std::strcmp(x->name, y->name) == 0 && SameList(x->words, y->words);
    }
    case OPTION: return SameList(a->value.list, b->value.list);
    default: return SameText(a->value.text, b->value.text);
  }
}

bool SameList(const PatternList* a, const PatternList* b) {
  if (!a || !b) return a == b;
  if (a->kind != b->kind) return false;
  const PatternNode* x = a->first;
  const PatternNode* y = b->first;
  for (; x && y; x = x->next, y = y->next) {
    if (!SameNode(x, y)) return false;
  }
  return !x && !y;
}

// Digests of what SameNode and SameList compare, over result patterns too
// (a result marker is told by its name, as it is linked by it).
constexpr uint64_t DIGEST_START = 14695981039346656037u;

uint64_t DigestMix(uint64_t digest, uint64_t value) {
  digest ^= value + 0x9E3779B97F4A7C15u + (digest << 6) + (digest >> 2);
  return digest * 1099511628211u;
}

uint64_t DigestText(uint64_t digest, const char* text) {
  if (!text) return DigestMix(digest, 1);
  uint64_t h = DIGEST_START;
  size_t length = 0;
  for (; text[length]; ++length) h = (h ^ UChar(text[length])) * 1099511628211u;
  return DigestMix(DigestMix(digest, h), length + 2);
}

uint64_t DigestList(uint64_t digest, const PatternList* list);

uint64_t DigestNode(uint64_t digest, const PatternNode* node) {
  digest = DigestMix(digest, (uint64_t{node->type} << 16) | static_cast<uint16_t>(node->minLength));
  switch (NodeKind(node)) {
    case PAT_CHAR: return DigestMix(digest, node->value.ch);
    case PAT_MARKER: {
      const Marker* marker = node->value.marker;
      if (!marker) return DigestMix(digest, 1);
      digest = DigestText(DigestMix(digest, marker->type), marker->name);
      return DigestList(digest, marker->words);
    }
    case OPTION: return DigestList(digest, node->value.list);
    default: return DigestText(digest, node->value.text);
  }
}

uint64_t DigestList(uint64_t digest, const PatternList* list) {
  if (!list) return DigestMix(digest, 2);
  digest = DigestMix(digest, list->kind);
  uint64_t nodes = 0;
  for (const PatternNode* n = list->first; n; n = n->next, ++nodes) digest = DigestNode(digest, n);
  return DigestMix(digest, nodes + 3);
}

uint64_t RuleDigest(const Rule* rule) {
  if (!rule) return 1;
  uint64_t digest = DigestMix(DIGEST_START, rule->kind);
  return DigestList(DigestList(digest, rule->match), rule->result);
}

// An entry as the fingerprint sees it: its rule and whether it is active. Never 0.
uint64_t EntryDigest(const RuleEntry* entry) { return DigestMix(entry->content, entry->active ? 5 : 7) | 1; }

// Work a fingerprint may take, in slots times entries; a larger table gets a
// digest of its own instead.
constexpr uint64_t FINGERPRINT_WORK = uint64_t{1} << 24;
constexpr uint32_t NO_FINGERPRINT_SLOT = UINT32_MAX;

// What RuleTableFingerprint keeps while it walks the entries: the slot each
// designated entry belongs to, and the rules met so far, most recent first.
class FingerprintScratch {
 public:
  FingerprintScratch(uint32_t size, uint32_t entries, uint32_t slots)
      : slotDigests(static_cast<uint64_t*>(CheckedAllocZero(slots + 1, sizeof(uint64_t)))),
        size_(size),
        keys_(static_cast<uint64_t*>(CheckedAllocZero(size, sizeof(uint64_t)))),
        values_(static_cast<uint32_t*>(CheckedAllocZero(size, sizeof(uint32_t)))),
        rules_(static_cast<uint64_t*>(CheckedAllocZero(entries + 1, sizeof(uint64_t)))),
        newer_(static_cast<uint32_t*>(CheckedAllocZero(entries + 1, sizeof(uint32_t)))),
        older_(static_cast<uint32_t*>(CheckedAllocZero(entries + 1, sizeof(uint32_t)))) {}
  ~FingerprintScratch() {
    CheckedFree(keys_);
    CheckedFree(values_);
    CheckedFree(rules_);
    CheckedFree(newer_);
    CheckedFree(older_);
    CheckedFree(slotDigests);
  }
  FingerprintScratch(const FingerprintScratch&) = delete;
  FingerprintScratch& operator=(const FingerprintScratch&) = delete;

  // One table holds both: entries under their address, which is even, and
  // rules under their digest, which is odd (EntryDigest).
  void Designate(const RuleEntry* entry, uint32_t slot) { values_[Place(Pointer(entry))] = slot + 1; }
  uint32_t SlotOf(const RuleEntry* entry) const {
    const uint64_t key = Pointer(entry);
    for (uint32_t at = Start(key); keys_[at] != 0; at = (at + 1) & (size_ - 1))
      if (keys_[at] == key) return values_[at] - 1;
    return NO_FINGERPRINT_SLOT;
  }
  // The rules met so far, most recent first.
  uint64_t Older() const {
    uint64_t digest = DIGEST_START;
    for (uint32_t i = head_; i; i = older_[i]) digest = DigestMix(digest, rules_[i]);
    return digest;
  }
  // A rule met: it becomes the most recent.
  void Meet(uint64_t rule) {
    const uint32_t place = Place(rule);
    uint32_t i = values_[place];
    if (!i) {
      i = values_[place] = ++count_;
      rules_[i] = rule;
    } else {
      if (head_ == i) return;
      newer_[older_[i]] = newer_[i];
      older_[newer_[i]] = older_[i];
    }
    newer_[i] = 0;
    older_[i] = head_;
    newer_[head_] = i;
    head_ = i;
  }

  uint64_t* slotDigests;  // by slot, less one

 private:
  static uint64_t Pointer(const RuleEntry* entry) { return reinterpret_cast<uintptr_t>(entry); }
  uint32_t Start(uint64_t key) const {
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15u) >> 40) & (size_ - 1);
  }
  uint32_t Place(uint64_t key) {
    uint32_t at = Start(key);
    while (keys_[at] != 0 && keys_[at] != key) at = (at + 1) & (size_ - 1);
    keys_[at] = key;
    return at;
  }

  uint32_t size_;
  uint64_t* keys_;
  uint32_t* values_;
  uint64_t* rules_;   // by number, from 1
  uint32_t* newer_;   // the rule met more recently than it, 0 for none
  uint32_t* older_;
  uint32_t head_ = 0;
  uint32_t count_ = 0;
};

// The newest older entry of the bucket whose rule matches exactly as entry's
// does: once entry has matched nothing at a place, it will match nothing there.
// Only the last few entries of the bucket are looked at, so that a long
// series of definitions is not compared with all earlier ones; a repetition
// further back is just tried again.
constexpr int SAME_RULE_LOOKBACK = 64;

RuleEntry* OlderSame(const RuleEntry* entry) {
  const Rule* rule = entry->rule;
  if (!rule || !rule->match || !rule->match->first) return nullptr;
  int looked = 0;
  for (RuleEntry* older = entry->olderSameStart; older && looked < SAME_RULE_LOOKBACK;
       older = older->olderSameStart, ++looked) {
    const Rule* other = older->rule;
    if (other && other->kind == rule->kind && other->match && SameList(other->match, rule->match)) return older;
  }
  return nullptr;
}

}  // namespace

RuleTable* RuleTableCreate() {
  auto* table = static_cast<RuleTable*>(CheckedAllocZero(1, sizeof(RuleTable)));
  KeyIndexInit(&table->index, KEY_INDEX_GROWTH);
  table->cacheStamp = 1;  // the zeroed slots hold stamp 0: empty
  table->version = 1;     // no fingerprint taken yet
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
  entry->content = RuleDigest(rule);
  ++table->entryCount;
  ++table->version;
  entry->startBucket = KeyStart(key);
  if (entry->startBucket != KEY_START_NONE) {
    entry->olderSameStart = table->newestByStart[entry->startBucket];
    table->newestByStart[entry->startBucket] = entry;
    if (RuleEntry* older = OlderSame(entry)) older->newerSame = entry;
  }
  KeyIndexInsert(&table->index, key, entry);
  AddKeyFilter(table, key);
  if (++table->cacheStamp == 0) {  // wrapped: clear the slots so none is taken for valid
    std::memset(table->tokenCache, 0, sizeof table->tokenCache);
    table->cacheStamp = 1;
  }
  return 1;
}

RuleEntry* RuleTableFind(RuleTable* table, const char* text) {
  if (!table || !text || !MayFindKey(table, text)) return nullptr;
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
  ++table->version;
  return 1;
}

uint64_t RuleTableFingerprint(RuleTable* table) {
  if (!table) return 0;
  if (table->fingerprintVersion == table->version) return table->fingerprint;
  table->fingerprintVersion = table->version;
  const uint32_t slots = table->index.nextFree - 1;
  const uint32_t entries = table->entryCount;
  if (static_cast<uint64_t>(slots) * entries > FINGERPRINT_WORK) {
    // Too large to take apart: a digest of this table as it now is alone.
    table->fingerprint = DigestMix(DigestMix(DIGEST_START, reinterpret_cast<uintptr_t>(table)), table->version);
    return table->fingerprint;
  }
  // A walk for a text starts at the entry its slot designates and goes on
  // through the older entries: each slot counts with the rules older than
  // its entry, newest first, each once. The entries are met oldest first,
  // the rules seen so far kept in the order they were last met.
  uint32_t size = 16;
  while (size < 2 * (slots + entries)) size *= 2;  // the designated entries and the rules, at most half full
  FingerprintScratch scratch(size, entries, slots);
  for (uint32_t i = 1; i <= slots; ++i) scratch.Designate(table->index.slots[i].entry, i - 1);
  for (const RuleEntry* entry = table->first; entry; entry = entry->next) {
    const uint64_t one = EntryDigest(entry);
    const uint32_t slot = scratch.SlotOf(entry);
    if (slot != NO_FINGERPRINT_SLOT) {
      const KeySlot& keySlot = table->index.slots[slot + 1];
      scratch.slotDigests[slot] = DigestMix(DigestNode(DigestMix(DIGEST_START, one), keySlot.key), scratch.Older());
    }
    scratch.Meet(one);
  }
  uint64_t digest = DigestMix(DIGEST_START, slots);
  for (uint32_t i = 0; i < slots; ++i) digest = DigestMix(digest, scratch.slotDigests[i]);
  table->fingerprint = digest;
  return digest;
}

Rule* FirstCandidate(RuleTable* table, const char* text, RuleEntry** cursor) {
  if (table) ++table->walk;
  RuleEntry* entry = RuleTableFind(table, text);
  if (cursor) *cursor = entry;
  return entry && entry->active ? entry->rule : nullptr;
}

Rule* FirstCandidateToken(RuleTable* table, const char* token, RuleEntry** cursor) {
  if (!table || !token) return FirstCandidate(table, token, cursor);
  ++table->walk;
  uint32_t hash = 2166136261u;
  size_t length = 0;
  for (; token[length] && length < TOKEN_CACHE_TEXT; ++length) hash = (hash ^ UChar(token[length])) * 16777619u;
  if (length >= TOKEN_CACHE_TEXT) {
    --table->walk;  // FirstCandidate begins it
    return FirstCandidate(table, token, cursor);
  }
  TokenCacheSlot& slot = table->tokenCache[hash % TOKEN_CACHE_SLOTS];
  RuleEntry* entry;
  if (slot.stamp == table->cacheStamp && std::memcmp(slot.text, token, length + 1) == 0) {
    entry = slot.entry;
  } else {
    entry = RuleTableFind(table, token);
    std::memcpy(slot.text, token, length + 1);
    slot.entry = entry;
    slot.stamp = table->cacheStamp;
  }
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
  // The entry handed out last was tried and matched nothing.
  if (*cursor) (*cursor)->failedWalk = table->walk;
  uint16_t start = TextStart(text);
  RuleEntry* entry;
  if (!*cursor) {
    entry = MayFindKey(table, text) ? table->newestByStart[start] : nullptr;
  } else if ((*cursor)->startBucket == start) {
    entry = (*cursor)->olderSameStart;
  } else {
    entry = (*cursor)->prev;
    while (entry && entry->startBucket != start) entry = entry->prev;
  }
  for (; entry; entry = entry->olderSameStart) {
    if (!entry->active) continue;
    // A later definition of the same rule already matched nothing here (its
    // key is this one, so whether it matched the text or not).
    if (entry->newerSame && entry->newerSame->failedWalk == table->walk) {
      entry->failedWalk = table->walk;
      continue;
    }
    if (Matches(entry->key, text)) {
      *cursor = entry;
      return entry->rule;
    }
    entry->failedWalk = table->walk;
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
