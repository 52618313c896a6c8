// A compiled pattern as one line of text, for the model and compiler tests:
// words as written, characters quoted ('(' ' '), special tokens by number
// (#257), markers as <name:type>, clauses as [ ... ], parameters as $name,
// the end-of-statement follower as END.
#pragma once
#include <string>

#include "rules/rule_model.h"

namespace qvpp::testing_support {

inline std::string PatternText(const PatternList* list) {
  if (!list) return "-";
  std::string out;
  for (const PatternNode* n = list->first; n; n = n->next) {
    if (!out.empty()) out += ' ';
    switch (NodeKind(n)) {
      case PAT_CHAR:
        if (n->value.ch == 0)
          out += "END";
        else if (n->value.ch > 255)
          out += "#" + std::to_string(n->value.ch);
        else
          out += std::string("'") + static_cast<char>(n->value.ch) + "'";
        break;
      case PAT_PARAM:
        out += std::string("$") + n->value.text;
        break;
      case PAT_MARKER:
        out += std::string("<") + n->value.marker->name + ":" + std::to_string(n->value.marker->type) + ">";
        break;
      case OPTION:
        out += "[ " + PatternText(n->value.list) + " ]";
        break;
      default:
        out += n->value.text;
    }
  }
  return out;
}

}  // namespace qvpp::testing_support
