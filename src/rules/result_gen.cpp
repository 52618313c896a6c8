// Writing a rule's result pattern from the captures of its match pattern:
// literal pieces as written, result markers as the captured text transformed
// by their type, optional clauses once per captured item.
//
// A capture list holds items: a PAT_STRING (a plain value), or a group from
// an opening PAT_LIST (empty text) to its closing PAT_LIST (the whole list as
// matched), whose elements may each be followed by a "," node.
#include "rules/result_gen.h"

#include <cstring>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "input/logical_lines.h"
#include "rules/rule_model.h"
#include "text/appends.h"
#include "text/text_tests.h"

namespace qvpp {

namespace {

// Separators and block openers differ between the top level of a result and
// its optional clauses.
struct Place {
  const char* separator;  // written after an element followed by ","
  const char* blockOpen;  // written before a text made a code block
};
constexpr Place kTopLevel{", ", "{|| "};
constexpr Place kInClause{",", "{||"};

// The output with its end kept at hand, so that an append does not walk the
// whole line to find where it goes.
class Out {
 public:
  Out(char* text, uint32_t* room) : start_(text), end_(text + strlen(text)), room_(room) {}
  Out(char* text, char* end, uint32_t* room) : start_(text), end_(end), room_(room) {}
  void Put(const char* s) { end_ = AppendTextAt(end_, s, room_); }
  void Put(int c) { end_ = AppendCharAt(end_, c, room_); }
  void PutFromParen(const char* s) { Appended(AppendFromParen(end_, s, room_)); }
  void PutMacroName(char* s) { Appended(AppendMacroName(end_, s, room_)); }
  bool EndsWithBlankOrTab() const { return end_ > start_ && (end_[-1] == ' ' || end_[-1] == '\t'); }
  char* End() const { return end_; }
  uint32_t* Room() const { return room_; }

 private:
  void Appended(int) { end_ += strlen(end_); }

  char* start_;     // the whole output, from the caller's start
  char* end_;       // its terminator
  uint32_t* room_;  // the caller's capacity counter
};

bool IsCommaNode(const PatternNode* n) {
  return n && NodeKind(n) == PAT_STRING && n->value.text && strcmp(n->value.text, ",") == 0;
}

const char* TextOf(const PatternNode* n) { return n && n->value.text ? n->value.text : ""; }

PatternList* CapturesOf(const PatternNode* resultMarker) {
  const auto* matchNode = static_cast<const PatternNode*>(resultMarker->link);
  return matchNode ? CaptureList(matchNode) : nullptr;
}

// The next PAT_LIST after n (the close of the group n opens), or null.
PatternNode* NextBracket(const PatternNode* n) {
  for (PatternNode* m = n->next; m; m = m->next)
    if (NodeKind(m) == PAT_LIST) return m;
  return nullptr;
}

// Calls emit for every element of the item at x (the value itself, or the
// nodes of the group x opens), writing the separator after each element that
// a "," node follows.
template <class Emit>
void ForEachElement(PatternNode* x, const Place& place, Out& out, Emit emit) {
  if (NodeKind(x) != PAT_LIST) {
    emit(x);
    return;
  }
  for (PatternNode* e = x->next; e && NodeKind(e) != PAT_LIST; e = e->next) {
    if (IsCommaNode(e)) continue;
    emit(e);
    if (IsCommaNode(e->next)) out.Put(place.separator);
  }
}

// Does the item at x have an element?
bool HasElement(const PatternNode* x) {
  if (NodeKind(x) != PAT_LIST) return true;
  return x->next && NodeKind(x->next) != PAT_LIST;
}

// One element as a string: macro variables by name, macro expressions by
// their parenthesised part, anything else between the quotes it allows. The
// smart form also leaves texts alone that already are strings or start with
// a parenthesis.
void EmitStringElement(const char* text, bool smart, Out& out) {
  if (smart && (text[0] == '(' || text[0] == '"' || text[0] == '\'' || IsQuotedString(text))) {
    out.Put(text);
  } else if (IsMacroVariable(text)) {
    // Work on a copy: the captured text may be written again by another marker.
    char* copy = Ctx().cutBuf;
    copy[0] = '\0';
    uint32_t copyRoom = LINE_BUFFER_SIZE;
    AppendText(copy, text, &copyRoom);
    out.PutMacroName(copy);
  } else if (IsMacroExpression(text)) {
    out.PutFromParen(text);
  } else {
    int quote = ChooseQuote(text);
    out.Put(quote);
    out.Put(text);
    out.Put(QuoteCloser(quote));
  }
}

void EmitBlockElement(const char* text, const Place& place, Out& out) {
  if (IsCodeBlockText(text)) {
    out.Put(text);
    return;
  }
  out.Put(place.blockOpen);
  out.Put(text);
  out.Put('}');
}

// The whole item as one string literal. The delimiter is chosen over the
// whole text written, so that no element can close the literal early.
void EmitDumbString(PatternNode* x, const Place& place, Out& out) {
  if (!x) {
    out.Put("\"\"");
    return;
  }
  char* body = Ctx().markerBuf;
  body[0] = '\0';
  uint32_t bodyRoom = LINE_BUFFER_SIZE;
  Out bodyOut(body, &bodyRoom);
  ForEachElement(x, place, bodyOut, [&](PatternNode* e) { bodyOut.Put(TextOf(e)); });
  int quote = ChooseQuote(body);
  out.Put(quote);
  out.Put(body);
  out.Put(QuoteCloser(quote));
}

// Types 8 to 11 over the elements of an item; x is present.
void EmitElements(uint8_t type, PatternNode* x, const Place& place, Out& out) {
  switch (type) {
    case RM_STRINGIFY:
    case RM_SMART_STRINGIFY: {
      bool smart = type == RM_SMART_STRINGIFY;
      ForEachElement(x, place, out, [&](PatternNode* e) { EmitStringElement(TextOf(e), smart, out); });
      break;
    }
    case RM_BLOCKIFY:
      ForEachElement(x, place, out, [&](PatternNode* e) { EmitBlockElement(TextOf(e), place, out); });
      break;
    case RM_LOGIFY:
      ForEachElement(x, place, out, [&](PatternNode*) { out.Put(".T."); });
      break;
    default:
      break;
  }
}

// A blank before a regular marker's text inside a clause, unless one is there.
void PutSeparatingBlank(Out& out) {
  if (!out.EndsWithBlankOrTab()) out.Put(' ');
}

}  // namespace

int CountItems(PatternList* captures) {
  if (!captures) return 0;
  int count = 0;
  for (PatternNode* n = captures->first; n; n = n->next) {
    if (NodeKind(n) == PAT_STRING) {
      ++count;
    } else if (NodeKind(n) == PAT_LIST) {
      PatternNode* close = NextBracket(n);
      if (n->next && n->next != close) ++count;  // an empty group is no item
      if (!close) break;
      n = close;
    }
  }
  return count;
}

PatternNode* ItemAt(PatternList* captures, int index) {
  if (!captures) return nullptr;
  PatternNode* n = captures->first;
  for (int i = 0; i < index && n; ++i) {
    if (NodeKind(n) == PAT_LIST) {
      // A group is one item, also when it is empty.
      PatternNode* close = NextBracket(n);
      n = close ? close->next : nullptr;
    } else {
      n = n->next;
    }
  }
  return n ? n : captures->last;
}

namespace {

// A result marker outside optional clauses. It writes the first item of its
// match marker's captures only: a match marker in an optional clause that
// matched several times contributes its first capture here, as a match marker
// that matched once does; the later ones are reached through optional result
// clauses.
int EmitMarkerTo(const Marker* marker, const PatternNode* node, Out& out) {
  if (!node || !node->link) return 0;
  if (!marker) return 1;
  PatternList* captures = CapturesOf(node);
  PatternNode* x = captures ? captures->first : nullptr;
  switch (marker->type) {
    case RM_REGULAR:
      if (x && NodeKind(x) == PAT_LIST) x = NextBracket(x);
      if (!x) break;
      if (!TextOf(x)[0]) return 0;  // nothing captured to stand for the marker
      out.Put(TextOf(x));
      break;
    case RM_DUMB_STRINGIFY:
      EmitDumbString(x, kTopLevel, out);
      break;
    case RM_STRINGIFY:
    case RM_SMART_STRINGIFY:
    case RM_BLOCKIFY:
      if (x && HasElement(x)) EmitElements(marker->type, x, kTopLevel, out);
      break;
    case RM_LOGIFY:
      out.Put(x ? ".T." : ".F.");
      break;
    default:
      break;
  }
  return 1;
}

// Item number index of a result marker inside an optional clause; the clause
// has made sure the marker names a match marker.
int EmitMarkerItemTo(const Marker* marker, const PatternNode* node, int index, Out& out) {
  if (!marker || !node) return 1;
  PatternList* captures = CapturesOf(node);
  PatternNode* x = captures ? ItemAt(captures, index) : nullptr;
  switch (marker->type) {
    case RM_REGULAR: {
      if (!x) break;
      // Past the end of a list marker's items x is its last, closing node.
      PatternNode* value = NodeKind(x) == PAT_LIST ? NextBracket(x) : x;
      if (!value) break;
      PutSeparatingBlank(out);
      out.Put(TextOf(value));
      break;
    }
    case RM_DUMB_STRINGIFY:
      EmitDumbString(x, kInClause, out);
      break;
    case RM_STRINGIFY:
    case RM_SMART_STRINGIFY:
    case RM_BLOCKIFY:
      if (x) EmitElements(marker->type, x, kInClause, out);
      break;
    case RM_LOGIFY:
      if (!x)
        out.Put(".F.");
      else
        EmitElements(RM_LOGIFY, x, kInClause, out);
      break;
    default:
      break;
  }
  return 1;
}

void EmitParameterTo(const PatternNode* node, Out& out) {
  if (!node) return;
  const auto* param = static_cast<const PatternNode*>(node->link);
  PatternList* captures = param ? CaptureList(param) : nullptr;
  if (!captures) return;
  for (PatternNode* n = captures->first; n; n = n->next) {
    if (n != captures->first) out.Put(',');
    out.Put(TextOf(n));
  }
}

// An optional result clause, written once for each item of the markers that
// captured most; a clause whose markers captured nothing disappears.
int GenerateOptionTo(const PatternList* clause, Out& out) {
  if (!clause) return 1;
  int count = 0;
  for (PatternNode* n = clause->first; n; n = n->next) {
    if (NodeKind(n) != PAT_MARKER) continue;
    if (!n->link) return 0;
    int items = CountItems(CapturesOf(n));
    if (items > count) count = items;
  }
  for (int index = 0; index < count; ++index) {
    for (PatternNode* n = clause->first; n; n = n->next) {
      switch (NodeKind(n)) {
        case PAT_CHAR: out.Put(static_cast<int>(n->value.ch)); break;
        case PAT_STRING:
        case PAT_LIST:
        case PAT_IDENT: out.Put(TextOf(n)); break;
        case PAT_MARKER:
          if (!EmitMarkerItemTo(n->value.marker, n, index, out)) return 0;
          break;
        case OPTION: Report(MSG_NESTED_RESULT_OPTION, Ctx().currentLine, nullptr); break;
        default: break;
      }
    }
  }
  return 1;
}

}  // namespace

int EmitMarker(Marker* marker, PatternNode* node, char* out, uint32_t* room) {
  if (!out || !room) return 0;
  Out o(out, room);
  return EmitMarkerTo(marker, node, o);
}

int EmitMarkerItem(Marker* marker, PatternNode* node, int index, char* out, uint32_t* room) {
  if (!out || !room) return 0;
  Out o(out, room);
  return EmitMarkerItemTo(marker, node, index, o);
}

int EmitParameter(PatternNode* node, char* out, uint32_t* room) {
  if (!out || !room) return 1;
  Out o(out, room);
  EmitParameterTo(node, o);
  return 1;
}

int GenerateOption(PatternList* clause, char* out, uint32_t* room) {
  if (!out || !room) return 0;
  Out o(out, room);
  return GenerateOptionTo(clause, o);
}

namespace {

int GenerateResultTo(PatternList* result, Out& o, char* cut) {
  const uint32_t startRoom = *o.Room();
  for (PatternNode* n = result->first; n; n = n->next) {
    switch (NodeKind(n)) {
      case PAT_CHAR: o.Put(static_cast<int>(n->value.ch)); break;
      case PAT_STRING:
      case PAT_LIST:
      case PAT_IDENT: o.Put(TextOf(n)); break;
      case PAT_PARAM: EmitParameterTo(n, o); break;
      case PAT_MARKER:
        if (!EmitMarkerTo(n->value.marker, n, o)) {
          *cut = '\0';
          *o.Room() = startRoom;
          return 0;
        }
        break;
      case OPTION: GenerateOptionTo(n->value.list, o); break;
      default: break;
    }
  }
  return 1;
}

}  // namespace

int GenerateResult(PatternList* result, char* out, uint32_t* room) {
  if (!result || !out || !room) return 0;
  Out o(out, room);
  return GenerateResultTo(result, o, o.End());
}

int GenerateResultAt(PatternList* result, char* out, char** end, uint32_t* room) {
  if (!result || !out || !end || !*end || !room) return 0;
  Out o(out, *end, room);
  if (!GenerateResultTo(result, o, *end)) return 0;
  *end = o.End();
  return 1;
}

}  // namespace qvpp
