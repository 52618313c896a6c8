// Hand-built match patterns and a readable form of capture lists, for the
// matcher and result generator tests.
#pragma once
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "rules/rule_model.h"

namespace qvpp::testing_support {

class Pattern {
 public:
  explicit Pattern(uint16_t kind) : list_(ListCreate(kind)) {}
  Pattern(Pattern&& other) noexcept : list_(other.list_), isResult_(other.isResult_) {
    other.list_ = nullptr;
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() {
    if (list_) {
      if (!isResult_) ClearCaptures(list_);  // a result's links are not captures
      ListRelease(list_);
    }
  }

  Pattern& Word(const char* word) & {
    ListAppendText(list_, PAT_STRING, word);
    return *this;
  }
  Pattern& Char(uint32_t c) & {
    ListAppendChar(list_, PAT_CHAR, c);
    return *this;
  }
  Pattern& Param(const char* name) & {
    ListAppendText(list_, PAT_PARAM, name);
    return *this;
  }
  // Restricted markers take their alternatives as texts; words of one
  // alternative are separated by blanks ("NO WAIT").
  Pattern& Mark(uint8_t type, const char* name, std::initializer_list<const char*> alternatives = {}) & {
    Marker* marker = MarkerCreate(type);
    std::strncpy(marker->name, name, MARKER_NAME_MAX);
    if (type == MM_RESTRICTED) {
      marker->words = ListCreate(RK_DEFINE);
      bool firstAlternative = true;
      for (const char* alternative : alternatives) {
        if (!firstAlternative) ListAppendChar(marker->words, PAT_CHAR, ',');
        firstAlternative = false;
        std::istringstream words(alternative);
        std::string word;
        while (words >> word) ListAppendText(marker->words, PAT_PARAM, word.c_str());
      }
    }
    ListAppendMarker(list_, marker);
    return *this;
  }
  Pattern& Opt(Pattern&& clause) & {
    PatternNode* option = ListAppendOption(list_, clause.list_);
    SetParent(clause.list_, option);
    clause.list_ = nullptr;
    return *this;
  }
  // Follow lists, as the definition handler computes them.
  Pattern& Done() & {
    ComputeFollowLists(list_);
    return *this;
  }

  // Chains on a temporary stay temporaries, so a whole chain can initialise
  // a Pattern.
  Pattern&& Word(const char* word) && { return std::move(Word(word)); }
  Pattern&& Char(uint32_t c) && { return std::move(Char(c)); }
  Pattern&& Param(const char* name) && { return std::move(Param(name)); }
  Pattern&& Mark(uint8_t type, const char* name, std::initializer_list<const char*> alternatives = {}) && {
    return std::move(Mark(type, name, alternatives));
  }
  Pattern&& Opt(Pattern&& clause) && { return std::move(Opt(std::move(clause))); }

  // Links result markers to the match markers of the same name and parameter
  // references to their parameters, as the result compiler does.
  void LinkTo(const Pattern& match) {
    isResult_ = true;
    Link(list_, match.list_);
  }

  PatternList* list() const { return list_; }
  PatternNode* first() const { return list_->first; }
  PatternNode* Find(const char* name) const { return FindMatchMarker(list_, name); }

 private:
  static void Link(PatternList* result, PatternList* match) {
    for (PatternNode* n = result->first; n; n = n->next) {
      if (NodeKind(n) == PAT_MARKER) n->link = FindMatchMarker(match, n->value.marker->name);
      if (NodeKind(n) == PAT_PARAM) n->link = FindParameter(match, n->value.text);
      if (NodeKind(n) == OPTION) Link(n->value.list, match);
    }
  }

  PatternList* list_;
  bool isResult_ = false;
};

// A capture list as text: plain values and elements joined by "|", a group's
// brackets as "<" and ">text".
inline std::string Render(const PatternList* captures) {
  if (!captures) return "-";
  std::string out;
  bool open = false;
  for (const PatternNode* n = captures->first; n; n = n->next) {
    if (!out.empty() && out.back() != '<') out += '|';
    if (NodeKind(n) == PAT_LIST) {
      out += open ? ">" : "<";
      if (open) out += n->value.text;
      open = !open;
    } else {
      out += n->value.text;
    }
  }
  return out;
}

// Every marker and parameter that captured, in document order: "x=a y=<|b>b".
inline void RenderAll(const PatternList* pattern, std::string& out) {
  for (const PatternNode* n = pattern->first; n; n = n->next) {
    uint16_t kind = NodeKind(n);
    if (kind == OPTION) {
      RenderAll(n->value.list, out);
    } else if ((kind == PAT_MARKER || kind == PAT_PARAM) && n->link) {
      if (!out.empty()) out += ' ';
      out += kind == PAT_MARKER ? n->value.marker->name : n->value.text;
      out += '=';
      out += Render(CaptureList(n));
    }
  }
}

inline std::string RenderAll(const PatternList* pattern) {
  std::string out;
  RenderAll(pattern, out);
  return out;
}

}  // namespace qvpp::testing_support
