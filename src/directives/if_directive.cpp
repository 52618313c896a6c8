// #if: a small expression of numbers, strings, logical constants and defined
// names with comparisons and the connectives .AND./.OR., read token by token
// from the directive line and evaluated on a private value stack.
#include <cstdio>
#include <cstring>

#include "api/context.h"
#include "api/entry.h"
#include "directives/condition_stack.h"
#include "directives/directives.h"
#include "input/source_file.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

constexpr uint32_t OPERAND_SIZE = 128;  // operand tokens and define substitutions
constexpr uint32_t OPERATOR_SIZE = 7;   // operator and connective tokens
constexpr int32_t CONNECTIVE_AND = 1;
constexpr int32_t CONNECTIVE_OR = 0;

struct Operand {
  bool isText;
  int32_t number;
  char text[OPERAND_SIZE];
};

void SetNumber(Operand* operand, int32_t number) {
  operand->isText = false;
  operand->number = number;
  operand->text[0] = 0;
}

// Decimal value of the leading digits; wraps instead of overflowing.
int32_t LeadingNumber(const char* text) {
  uint32_t value = 0;
  for (; IsDigit(UChar(*text)); ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return static_cast<int32_t>(value);
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (ToUpper(UChar(*a)) != ToUpper(UChar(*b))) return false;
  }
  return *a == *b;
}

// A logical constant arrives as three tokens; the second lands from the
// second character on and the third from the third on, so .TRUE. reads as .T.
bool ReadLogicalTail(SourceFile* source, char* text) {
  if (!ReadLineToken(source, text + 1, OPERAND_SIZE - 1) && text[1] == 0) return false;
  if (!ReadLineToken(source, text + 2, OPERAND_SIZE - 2) && text[2] == 0) return false;
  return true;
}

bool InterpretOperandText(Operand* operand, const char* text) {
  const size_t length = std::strlen(text);
  if (text[0] == '"') {
    if (length < 2 || text[length - 1] != '"') return false;
    operand->isText = true;
    operand->number = 0;
    std::memcpy(operand->text, text + 1, length - 2);
    operand->text[length - 2] = 0;
    return true;
  }
  if (IsDigit(UChar(text[0]))) {
    SetNumber(operand, LeadingNumber(text));
    return true;
  }
  if (text[0] == '.') {
    SetNumber(operand, EqualsIgnoringCase(text, ".T.") ? 1 : 0);
    return true;
  }
  return false;
}

bool ReadOperand(SourceFile* source, Operand* operand) {
  char token[OPERAND_SIZE];
  if (!ReadLineToken(source, token, sizeof token) || token[0] == 0) return false;
  if (IsIdentStart(UChar(token[0]))) {
    char value[OPERAND_SIZE];
    if (!ApplyTokenRules(token, value, sizeof value, Ctx().defines, 1) || value[0] == 0) {
      SetNumber(operand, 0);
      return true;
    }
    // A substituted text is taken as it stands; nothing more is read.
    return InterpretOperandText(operand, value);
  }
  if (token[0] == '.' && token[1] == 0 && !ReadLogicalTail(source, token)) return false;
  return InterpretOperandText(operand, token);
}

bool IsComparison(const char* op) { return op[0] != 0 && std::strstr("> < == != <= >=", op) != nullptr; }

int32_t Compare(Operand* a, const char* op, Operand* b) {
  int order;
  if (!a->isText && !b->isText) {
    order = a->number < b->number ? -1 : (a->number > b->number ? 1 : 0);
  } else {
    for (Operand* side : {a, b}) {
      if (!side->isText) {
        std::snprintf(side->text, sizeof side->text, "%d", side->number);
        side->isText = true;
      }
    }
    order = std::strcmp(a->text, b->text);
  }
  if (!std::strcmp(op, "=") || !std::strcmp(op, "==")) return order == 0;
  if (!std::strcmp(op, "!") || !std::strcmp(op, "!=")) return order != 0;
  if (!std::strcmp(op, "<")) return order < 0;
  if (!std::strcmp(op, "<=")) return order <= 0;
  if (!std::strcmp(op, ">")) return order > 0;
  return order >= 0;  // ">="
}

int32_t Truth(const Operand& operand) { return operand.isText ? operand.text[0] != 0 : operand.number != 0; }

// Right-grouping evaluation of value, connective, value, ...; -1 when the
// stack does not alternate properly.
int32_t EvaluateWorkStack(ConditionStack* work) {
  if (ConditionIsEmpty(work)) return 0;
  for (;;) {
    const int32_t a = ConditionPopValue(work);
    if (ConditionIsEmpty(work)) return a;
    const int32_t connective = ConditionPopValue(work);
    if (ConditionIsEmpty(work)) return -1;
    const int32_t b = ConditionPopValue(work);
    const int32_t combined = connective == CONNECTIVE_AND ? (a != 0 && b != 0) : (a != 0 || b != 0);
    ConditionPush(work, combined);
  }
}

enum class Outcome { Done, Failed };

// Reads the expression onto the work stack.
Outcome ReadExpression(SourceFile* source, ConditionStack* work, bool activeRegion) {
  for (;;) {
    Operand first;
    if (!ReadOperand(source, &first)) return Outcome::Failed;

    char op[OPERATOR_SIZE];
    ReadLineToken(source, op, sizeof op);
    bool opWasDot = false;
    if (IsComparison(op)) {
      if (SourcePeek(source) == '=') {
        char rest[OPERATOR_SIZE];
        ReadLineToken(source, rest, sizeof rest);
        if (std::strlen(op) + std::strlen(rest) >= sizeof op) return Outcome::Failed;
        std::strcat(op, rest);
      }
      Operand second;
      if (!ReadOperand(source, &second)) return Outcome::Failed;
      const int32_t value = Compare(&first, op, &second);
      if (!activeRegion) {
        ConditionPush(work, 0);
        return Outcome::Done;
      }
      ConditionPush(work, value);
    } else {
      ConditionPush(work, Truth(first));
      if (op[0] == 0) return Outcome::Done;  // line end (left in place) or end of text
      opWasDot = !std::strcmp(op, ".");
    }

    // Connective: ". AND ." or ". OR ."; whatever token stands first is
    // taken as its opening dot.
    if (!opWasDot) {
      char dot[OPERATOR_SIZE];
      ReadLineToken(source, dot, sizeof dot);
      if (dot[0] == 0) return Outcome::Done;
    }
    char word[OPERATOR_SIZE];
    ReadLineToken(source, word, sizeof word);
    int32_t connective;
    if (!std::strcmp(word, "AND")) {
      connective = CONNECTIVE_AND;
    } else if (!std::strcmp(word, "OR")) {
      connective = CONNECTIVE_OR;
    } else {
      return Outcome::Failed;
    }
    char closing[OPERATOR_SIZE];
    ReadLineToken(source, closing, sizeof closing);
    if (std::strcmp(closing, ".") != 0) return Outcome::Failed;
    ConditionPush(work, connective);
  }
}

}  // namespace

// A condition that cannot be read still opens a level, an inactive one, so
// that its #else and #endif pair with it; nothing is reported (no message
// fits). The rest of such a line is left to the main loop, which drops it as
// part of the inactive block.
int IfDirective(SourceFile* source, ConditionStack* stack) {
  const bool activeRegion = ConditionActiveRegion(stack) != 0;
  ConditionHolder work(ConditionCreate());
  if (ReadExpression(source, work.get(), activeRegion) == Outcome::Failed) {
    ConditionPush(stack, 0);
    return 0;
  }
  const int32_t result = EvaluateWorkStack(work.get());
  if (result < 0) {
    ConditionPush(stack, 0);
    return 0;
  }
  ConditionPush(stack, activeRegion ? result : 0);
  return 1;
}

}  // namespace qvpp
