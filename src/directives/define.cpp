// #define and #undef: symbolic constants and pseudo-functions stored as
// rules of the defines table; predefined symbols go through the same store.
#include <cstring>

#include "api/context.h"
#include "diag/alloc.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/directives.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/output_file.h"
#include "rules/pattern_compiler.h"
#include "rules/rule_model.h"
#include "rules/rule_table.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

constexpr uint32_t BODY_TOKEN_SIZE = 512;

// A rule under construction: released on every path until the table takes it.
class RuleBuilder {
 public:
  RuleBuilder() : rule_(RuleCreate(RK_DEFINE)) {
    rule_->match = ListCreate(RK_DEFINE);
    rule_->result = ListCreate(RK_DEFINE);
  }
  ~RuleBuilder() { RuleRelease(rule_); }
  RuleBuilder(const RuleBuilder&) = delete;
  RuleBuilder& operator=(const RuleBuilder&) = delete;
  Rule* get() const { return rule_; }
  // Hands the rule to the defines table with its name node as key; without
  // a table it is released.
  void Store() {
    if (RuleTableInsert(Ctx().defines, rule_->match->first, rule_)) rule_ = nullptr;
  }

 private:
  Rule* rule_;
};

class ListHolder {
 public:
  explicit ListHolder(PatternList* list) : list_(list) {}
  ~ListHolder() { ListRelease(list_); }
  ListHolder(const ListHolder&) = delete;
  ListHolder& operator=(const ListHolder&) = delete;
  PatternList* get() const { return list_; }

 private:
  PatternList* list_;
};

// "(" parameters ")" straight after the name. The list ends at the end of
// its line; a missing ")" is then reported rather than read from the next.
void ReadParameters(SourceFile* source, PatternList* match) {
  SourceGetChar(source);  // "("
  ListAppendChar(match, PAT_CHAR, '(');
  ListHolder params(ListCreate(RK_DEFINE));
  ReadCommaList(source, params.get());
  if (SourcePeek(source) != ')') Report(MSG_DEFINE_PAREN, source->line, nullptr);
  SourceGetChar(source);
  ListSplice(match, params.get());
  ListAppendChar(match, PAT_CHAR, ')');
}

bool IsLineEndToken(const char* token) { return token[0] == '\n' && token[1] == 0; }

// Bodies of pseudo-functions of at least this many parameters look their
// names up in an index rather than in the list.
constexpr uint32_t INDEXED_PARAMETERS = 16;

// The parameters of a pseudo-function by name: of each name the first, as
// FindParameter finds it, without walking the whole list for every name of
// the body.
class ParameterIndex {
 public:
  explicit ParameterIndex(PatternList* match) : match_(match) {
    uint32_t count = 0;
    for (const PatternNode* n = match->first; n; n = n->next) count += NodeKind(n) == PAT_PARAM ? 1u : 0u;
    if (count < INDEXED_PARAMETERS) return;
    while (mask_ + 1 < 2 * count) mask_ = mask_ * 2 + 1;
    slots_ = static_cast<PatternNode**>(CheckedAllocZero(mask_ + 1, sizeof(PatternNode*)));
    for (PatternNode* n = match->first; n; n = n->next) {
      if (NodeKind(n) != PAT_PARAM) continue;
      PatternNode** slot = SlotOf(n->value.text);
      if (!*slot) *slot = n;
    }
  }
  ~ParameterIndex() { CheckedFree(slots_); }
  ParameterIndex(const ParameterIndex&) = delete;
  ParameterIndex& operator=(const ParameterIndex&) = delete;

  PatternNode* Find(const char* name) const { return slots_ ? *SlotOf(name) : FindParameter(match_, name); }

 private:
  // The slot of the parameter of this name, or the empty one where it would go.
  PatternNode** SlotOf(const char* name) const {
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p) h = (h ^ UChar(*p)) * 16777619u;
    uint32_t i = h & mask_;
    while (slots_[i] && std::strcmp(slots_[i]->value.text, name) != 0) i = (i + 1) & mask_;
    return &slots_[i];
  }

  PatternList* match_;
  PatternNode** slots_ = nullptr;  // open addressing, at most half full
  uint32_t mask_ = 0;              // slots - 1
};

// The body: the rest of the line (and of the lines joined to it by a final
// ';'), blanks kept, one node per token.
void CompileBody(SourceFile* source, Rule* rule) {
  PatternList* body = rule->result;
  const ParameterIndex parameters(rule->match);
  SkipToStatement(source, SKIP_PLAIN, false);
  char token[BODY_TOKEN_SIZE];
  bool previousSemicolon = false;
  for (;;) {
    const int got = ReadToken(source, token, sizeof token, SKIP_KEEP_BLANKS);
    if (token[0] == 0) return;  // end of the text
    if (!got) {
      // A string left open: the reader has taken the line end with it.
      ListAppendText(body, PAT_STRING, token);
      return;
    }
    if (IsLineEndToken(token)) {
      if (!previousSemicolon) return;
      ListDropLast(body);
      SkipToStatement(source, SKIP_PLAIN, false);
      OutPutChar('\n');
      previousSemicolon = false;
      continue;
    }
    previousSemicolon = false;
    const int c = UChar(token[0]);
    const bool single = token[1] == 0;
    if (single && c == '&' && SourcePeek(source) == '&') {
      SkipToLineEnd(source);
    } else if (single && c == '/' && SourcePeek(source) == '/') {
      SkipToLineEnd(source);
    } else if (single && c == '/' && SourcePeek(source) == '*') {
      SourceGetChar(source);
      SkipBlockComment(source);
    } else if (single && c == ';') {
      SkipToStatement(source, SKIP_PLAIN, false);
      ListAppendChar(body, PAT_CHAR, ';');
      previousSemicolon = true;
    } else if (single && c == '\\') {
      ListAppendText(body, PAT_STRING, token);
    } else if (IsIdentStart(c)) {
      PatternNode* param = parameters.Find(token);
      if (param) {
        ListAppendText(body, PAT_PARAM, token)->link = param;
      } else {
        ListAppendText(body, PAT_IDENT, token);
      }
    } else if (!single) {
      ListAppendText(body, PAT_STRING, token);
    } else {
      // A run of blanks and tabs is one blank.
      ListAppendChar(body, PAT_CHAR, IsSpaceOrTab(c) ? ' ' : static_cast<uint32_t>(c));
    }
  }
}

}  // namespace

int DefineDirective(SourceFile* source) {
  RuleBuilder builder;
  Rule* rule = builder.get();
  char name[DIRECTIVE_NAME_MAX + 1];
  ReadDirectiveName(source, name, DIRECTIVE_NAME_MAX);
  if (IsDefined(Ctx().defines, name)) ReportWarning(MSG_REDEFINITION, source->line, name);
  ListAppendText(rule->match, PAT_STRING, name);
  // Only a "(" right after the name opens a parameter list; after a blank it
  // belongs to the body.
  if (SourcePeek(source) == '(') ReadParameters(source, rule->match);
  CompileBody(source, rule);
  builder.Store();
  OutPutChar('\n');
  return 1;
}

int UndefDirective(SourceFile* source) {
  char name[DIRECTIVE_NAME_MAX + 1];
  ReadDirectiveName(source, name, DIRECTIVE_NAME_MAX);
  Undefine(Ctx().defines, name);
  return 1;
}

int DefineSymbol(const char* name, const char* value) {
  if (!name) return 1;
  RuleBuilder builder;
  ListAppendText(builder.get()->match, PAT_STRING, name);
  if (value && value[0]) ListAppendText(builder.get()->result, PAT_STRING, value);
  builder.Store();
  return 1;
}

}  // namespace qvpp
