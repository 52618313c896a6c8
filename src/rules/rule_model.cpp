#include "rules/rule_model.h"

#include <cstddef>
#include <cstring>

#include "api/context.h"
#include "diag/alloc.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

bool IsTextKind(uint16_t nodeKind) {
  return nodeKind == PAT_STRING || nodeKind == PAT_LIST || nodeKind == PAT_IDENT || nodeKind == PAT_PARAM;
}

bool IsAbbreviatingKind(uint16_t ruleKind) { return ruleKind == RK_TRANSLATE || ruleKind == RK_COMMAND; }

// Shortest abbreviation a word of the given rule kind accepts. COLOUR keeps
// five characters so that an abbreviation cannot stop at the ambiguous COLO.
int16_t MinLengthOf(uint16_t ruleKind, const char* text, size_t len) {
  if (len > INT16_MAX) len = INT16_MAX;
  if (!IsAbbreviatingKind(ruleKind)) return static_cast<int16_t>(len);
  static constexpr char kColour[] = "COLOU";
  bool colour = true;
  for (int i = 0; i < 5; ++i) {
    if (ToUpper(UChar(text[i])) != kColour[i]) {
      colour = false;
      break;
    }
  }
  if (colour) return 5;
  return static_cast<int16_t>(len < 4 ? len : 4);
}

// Capture memory. The capture lists of one matching attempt are made and
// dropped together, so while an attempt runs they come from a bump arena in
// the Context (and chunks beyond it) that is emptied when the attempt's
// captures are cleared.
constexpr size_t POOL_ALIGN = alignof(std::max_align_t);
constexpr uint32_t CHUNK_MIN = 65536;

size_t PoolRound(size_t n) { return (n + POOL_ALIGN - 1) & ~(POOL_ALIGN - 1); }
constexpr size_t CHUNK_HEADER = (sizeof(CaptureChunk) + POOL_ALIGN - 1) & ~(POOL_ALIGN - 1);

void* PoolAlloc(size_t n) {
  Context& ctx = Ctx();
  n = PoolRound(n);
  if (n <= CAPTURE_ARENA_SIZE - ctx.captureArenaUsed) {
    void* p = ctx.captureArena + ctx.captureArenaUsed;
    ctx.captureArenaUsed += static_cast<uint32_t>(n);
    return p;
  }
  CaptureChunk* chunk = ctx.captureChunks;
  if (!chunk || n > chunk->size - chunk->used) {
    const size_t size = n > CHUNK_MIN ? n : CHUNK_MIN;
    if (size == CHUNK_MIN && ctx.captureSpare) {
      chunk = ctx.captureSpare;
      ctx.captureSpare = nullptr;
    } else {
      chunk = static_cast<CaptureChunk*>(CheckedAlloc(CHUNK_HEADER + size));
    }
    chunk->next = ctx.captureChunks;
    chunk->size = static_cast<uint32_t>(size);
    chunk->used = 0;
    ctx.captureChunks = chunk;
  }
  void* p = reinterpret_cast<char*>(chunk) + CHUNK_HEADER + chunk->used;
  chunk->used += static_cast<uint32_t>(n);
  return p;
}

void* PoolAllocZero(size_t n) { return std::memset(PoolAlloc(n), 0, n); }

// One chunk of the least size outlives the attempt: attempts that outgrow
// the arena tend to follow one another (a rule with hundreds of parameters
// tried token after token), and memory handed back and asked for again costs
// the system's work on every one.
void PoolReset() {
  Context& ctx = Ctx();
  ctx.captureArenaUsed = 0;
  while (CaptureChunk* chunk = ctx.captureChunks) {
    ctx.captureChunks = chunk->next;
    if (!ctx.captureSpare && chunk->size == CHUNK_MIN)
      ctx.captureSpare = chunk;
    else
      CheckedFree(chunk);
  }
}

PatternNode* NewNode(PatternList* list, uint16_t nodeKind) {
  if (list->first && !list->last) ReportFatal(MSG_BAD_PATTERN, 0, nullptr);
  auto* node = static_cast<PatternNode*>(list->pooled ? PoolAllocZero(sizeof(PatternNode))
                                                      : CheckedAllocZero(1, sizeof(PatternNode)));
  node->type = static_cast<uint16_t>((nodeKind & PAT_KIND_MASK) | (list->kind & 0xFF));
  node->pooled = list->pooled;
  return node;
}

// An owned copy of text (length bytes) for node.
char* NodeText(const PatternNode* node, const char* text, size_t length) {
  char* copy = static_cast<char*>(node->pooled ? PoolAlloc(length + 1) : CheckedAlloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void LinkLast(PatternList* list, PatternNode* node) {
  node->prev = list->last;
  node->next = nullptr;
  if (list->last)
    list->last->next = node;
  else
    list->first = node;
  list->last = node;
}

}  // namespace

Rule* RuleCreate(uint16_t kind) {
  auto* rule = static_cast<Rule*>(CheckedAllocZero(1, sizeof(Rule)));
  rule->kind = kind;
  return rule;
}

PatternList* ListCreate(uint16_t kind) {
  auto* list = static_cast<PatternList*>(CheckedAllocZero(1, sizeof(PatternList)));
  list->kind = kind;
  return list;
}

Marker* MarkerCreate(uint8_t type) {
  auto* marker = static_cast<Marker*>(CheckedAllocZero(1, sizeof(Marker)));
  marker->type = type;
  return marker;
}

PatternNode* ListAppendChar(PatternList* list, uint16_t nodeKind, uint32_t ch) {
  if (!list) return nullptr;
  PatternNode* node = NewNode(list, nodeKind);
  node->value.ch = ch;
  LinkLast(list, node);
  return node;
}

PatternNode* ListAppendText(PatternList* list, uint16_t nodeKind, const char* text) {
  if (!list || !text) return nullptr;
  return ListAppendTextN(list, nodeKind, text, std::strlen(text));
}

PatternNode* ListAppendTextN(PatternList* list, uint16_t nodeKind, const char* text, size_t length) {
  if (!list || !text) return nullptr;
  PatternNode* node = NewNode(list, nodeKind);
  node->value.text = NodeText(node, text, length);
  // Measured on the copy: the COLOUR test reads up to five characters, and
  // the caller's text may go on past length.
  if (IsTextKind(nodeKind & PAT_KIND_MASK)) node->minLength = MinLengthOf(list->kind, node->value.text, length);
  LinkLast(list, node);
  return node;
}

PatternNode* ListAppendMarker(PatternList* list, Marker* marker) {
  if (!list || !marker) return nullptr;
  PatternNode* node = NewNode(list, PAT_MARKER);
  node->value.marker = marker;
  LinkLast(list, node);
  return node;
}

PatternNode* ListAppendOption(PatternList* list, PatternList* clause) {
  if (!list || !clause) return nullptr;
  PatternNode* node = NewNode(list, OPTION);
  node->value.list = clause;
  LinkLast(list, node);
  return node;
}

PatternNode* ListAppendCopy(PatternList* list, const PatternNode* node) {
  if (!list || !node) return nullptr;
  PatternNode* copy = NewNode(list, NodeKind(node));
  copy->type = node->type;  // the original's kind byte, as the node was made
  copy->minLength = node->minLength;
  uint16_t kind = NodeKind(node);
  if (IsTextKind(kind)) {
    const char* text = node->value.text ? node->value.text : "";
    copy->value.text = NodeText(copy, text, std::strlen(text));
  } else {
    copy->value = node->value;
    copy->sharesValue = (kind == PAT_MARKER || kind == OPTION);
  }
  LinkLast(list, copy);
  return copy;
}

void ListSplice(PatternList* dest, PatternList* src) {
  if (!dest || !src || !src->first) return;
  src->first->prev = dest->last;
  if (dest->last)
    dest->last->next = src->first;
  else
    dest->first = src->first;
  dest->last = src->last;
  src->first = src->last = nullptr;
}

void ListDropLast(PatternList* list) {
  if (!list || !list->last) return;
  PatternNode* node = list->last;
  ListUnlink(list, node);
  NodeRelease(node);
}

void ListUnlink(PatternList* list, PatternNode* node) {
  if (!list || !node) return;
  if (node->prev)
    node->prev->next = node->next;
  else
    list->first = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->last = node->prev;
  node->next = node->prev = nullptr;
}

void ListInsertAfter(PatternList* list, PatternNode* after, PatternNode* node) {
  if (!list || !node) return;
  if (!after) {  // at the front
    node->prev = nullptr;
    node->next = list->first;
    if (list->first)
      list->first->prev = node;
    else
      list->last = node;
    list->first = node;
    return;
  }
  node->prev = after;
  node->next = after->next;
  if (after->next)
    after->next->prev = node;
  else
    list->last = node;
  after->next = node;
}

void SetParent(PatternList* clause, PatternNode* option) {
  if (!clause) return;
  for (PatternNode* n = clause->first; n; n = n->next) n->parent = option;
}

PatternNode* FindMatchMarker(PatternList* pattern, const char* name) {
  if (!pattern || !name) return nullptr;
  for (PatternNode* n = pattern->first; n; n = n->next) {
    uint16_t kind = NodeKind(n);
    if (kind == PAT_MARKER) {
      if (std::strncmp(n->value.marker->name, name, MARKER_NAME_MAX) == 0) return n;
    } else if (kind == OPTION) {
      if (PatternNode* found = FindMatchMarker(n->value.list, name)) return found;
    }
  }
  return nullptr;
}

PatternNode* FindParameter(PatternList* list, const char* text) {
  if (!list || !text) return nullptr;
  for (PatternNode* n = list->first; n; n = n->next)
    if (NodeKind(n) == PAT_PARAM && std::strcmp(n->value.text, text) == 0) return n;
  return nullptr;
}

namespace {

// Releases every capture list of the pattern; true when one was pooled.
bool ClearCapturesWalk(PatternList* pattern) {
  bool pooled = false;
  for (PatternNode* n = pattern->first; n; n = n->next) {
    uint16_t kind = NodeKind(n);
    if (kind == PAT_PARAM || kind == PAT_MARKER) {
      if (n->link) {
        pooled |= CaptureList(n)->pooled;
        ListRelease(CaptureList(n));
        n->link = nullptr;
      }
    } else if (kind == OPTION && !n->sharesValue) {
      pooled |= ClearCapturesWalk(n->value.list);
    }
  }
  return pooled;
}

}  // namespace

void BeginCaptureAttempt(PatternList* match) {
  Context& ctx = Ctx();
  ctx.captureOwner = match;
  ctx.captureLogCount = 0;
  ctx.captureLogFull = false;
  // Capture memory still in use (an attempt whose captures were never
  // cleared) must outlive this attempt: then its lists come from the heap.
  ctx.capturePooling = ctx.captureArenaUsed == 0 && !ctx.captureChunks;
}

PatternList* EnsureCaptureList(PatternNode* node) {
  if (!node->link) {
    Context& ctx = Ctx();
    // Lists beyond the log are pooled too: the walk that clearing runs once
    // the log is full resets every capture node of the owner's pattern, and
    // the matcher gives lists to no other nodes.
    const bool logged = ctx.captureLogCount < CAPTURE_LOG_SIZE;
    PatternList* list;
    if (ctx.capturePooling && ctx.captureOwner) {
      list = static_cast<PatternList*>(PoolAllocZero(sizeof(PatternList)));
      list->kind = NodeRuleKind(node);
      list->pooled = true;
    } else {
      list = ListCreate(NodeRuleKind(node));
    }
    node->link = list;
    if (logged)
      ctx.captureLog[ctx.captureLogCount++] = node;
    else
      ctx.captureLogFull = true;
  }
  return CaptureList(node);
}

namespace {

// ClearCaptures when something may have been captured.
[[gnu::noinline]] void ClearCapturesMade(PatternList* pattern) {
  Context& ctx = Ctx();
  if (pattern != ctx.captureOwner) {
    // The capture memory is only ever handed to the one attempt that began
    // with it empty, for the nodes of its pattern: once those let go of it,
    // nothing holds it, and later attempts may pool again.
    if (ClearCapturesWalk(pattern)) PoolReset();
    return;
  }
  // Every capture list of the owner's attempt was logged as it was created,
  // unless the log ran full; then the walk finds the rest.
  for (uint32_t i = 0; i < ctx.captureLogCount; ++i) {
    PatternNode* n = ctx.captureLog[i];
    ListRelease(CaptureList(n));
    n->link = nullptr;
  }
  if (ctx.captureLogFull) ClearCapturesWalk(pattern);  // the nodes beyond the log
  if (ctx.capturePooling) PoolReset();
  ctx.captureOwner = nullptr;
  ctx.captureLogCount = 0;
  ctx.captureLogFull = false;
  ctx.capturePooling = false;
}

}  // namespace

void ReleaseCaptureSpare() {
  Context& ctx = Ctx();
  CheckedFree(ctx.captureSpare);
  ctx.captureSpare = nullptr;
}

void ClearCaptures(PatternList* pattern) {
  if (!pattern) return;
  Context& ctx = Ctx();
  // Most attempts fail before capturing anything: with no list made, no
  // capture memory was handed out either, so there is nothing to release.
  if (pattern == ctx.captureOwner && ctx.captureLogCount == 0 && !ctx.captureLogFull) {
    ctx.captureOwner = nullptr;
    ctx.capturePooling = false;
    return;
  }
  ClearCapturesMade(pattern);
}

namespace {

// Appends to `follow` what may come after `node` in a statement. With `skip`
// the node itself is passed over first. Climbing out of clauses and walking
// along a run of clauses is a loop; only descending into a clause recurses,
// so the depth is that of the clause nesting.
void AddFollowers(PatternList* follow, PatternNode* node, bool skip) {
  for (;;) {
    PatternNode* m = node;
    if (skip) {
      PatternNode* x = node;
      while (!x->next) {
        x = x->parent;
        if (!x) {
          ListAppendChar(follow, PAT_CHAR, 0);  // end of statement
          return;
        }
      }
      m = x->next;
    }
    if (NodeKind(m) != OPTION) {
      ListAppendCopy(follow, m);
      return;
    }
    if (m->value.list && m->value.list->first) AddFollowers(follow, m->value.list->first, false);
    if (!m->next) return;
    node = m;
    skip = true;
  }
}

void WalkFollowLists(PatternList* walked) {
  for (PatternNode* n = walked->first; n; n = n->next) {
    uint16_t kind = NodeKind(n);
    if (kind == OPTION) {
      if (n->value.list) WalkFollowLists(n->value.list);
      continue;
    }
    if (kind != PAT_MARKER) continue;
    Marker* marker = n->value.marker;
    if (marker->type != MM_REGULAR && marker->type != MM_LIST && marker->type != MM_RESTRICTED) continue;
    if (!marker->follow) marker->follow = ListCreate(walked->kind);
    // A clause may repeat, so its own first element can follow the marker.
    if (n->parent) ListAppendCopy(marker->follow, walked->first);
    AddFollowers(marker->follow, n, true);
  }
}

}  // namespace

void ComputeFollowLists(PatternList* pattern) {
  if (pattern) WalkFollowLists(pattern);
}

void NodeRelease(PatternNode* node) {
  if (!node || node->pooled) return;  // pooled memory goes with its attempt
  uint16_t kind = NodeKind(node);
  if (IsTextKind(kind)) {
    CheckedFree(node->value.text);
  } else if (!node->sharesValue) {
    if (kind == PAT_MARKER)
      MarkerRelease(node->value.marker);
    else if (kind == OPTION)
      ListRelease(node->value.list);
  }
  CheckedFree(node);
}

void ListRelease(PatternList* list) {
  if (!list) return;
  // A pooled list holds only nodes it made itself (capture lists are only
  // appended to), so all of it goes with its attempt.
  if (list->pooled) return;
  PatternNode* n = list->first;
  while (n) {
    PatternNode* next = n->next;
    NodeRelease(n);  // pooled nodes stay for their attempt
    n = next;
  }
  if (!list->pooled) CheckedFree(list);
}

void RuleRelease(Rule* rule) {
  if (!rule) return;
  // Captures left by an attempt that a fatal error cut short go with the rule.
  ClearCaptures(rule->match);
  ListRelease(rule->match);
  ListRelease(rule->result);
  CheckedFree(rule);
}

void MarkerRelease(Marker* marker) {
  if (!marker || marker->released) return;
  marker->released = 1;
  ListRelease(marker->words);
  ListRelease(marker->follow);
  CheckedFree(marker);
}

}  // namespace qvpp
