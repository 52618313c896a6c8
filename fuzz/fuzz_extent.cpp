// The extent finders on arbitrary text, with a roomy or a tight capacity.
// Short texts are also measured by the plain algorithm, one parse per
// shorter prefix, which the finders' shortcuts must agree with.
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/context.h"
#include "exprscan/expr_scanner.h"
#include "exprscan/extent.h"
#include "harness.h"
#include "qvpp18.h"
#include "text/char_class.h"

namespace {

using Finder = int (*)(const char*, char*, uint32_t, uint32_t*);

// Texts up to this length also go through the plain algorithm.
constexpr size_t kPlainMax = 400;

void Measure(Finder find, const char* text, uint32_t capacity, const char* name, uint32_t* measured) {
  // Exactly capacity + 1 bytes, so a write past the contract is caught.
  char* out = static_cast<char*>(malloc(capacity + 1));
  uint32_t count = 0xFFFFFFFF;
  fuzz::Check(find(text, out, capacity, &count) == 1, name);
  fuzz::Check(count <= capacity && count <= strlen(text), "count beyond the capacity or the text");
  fuzz::Check(out[count] == 0 && memcmp(out, text, count) == 0, "result is not a terminated prefix of the text");
  // Nothing of one measurement may leak into the next.
  char* again = static_cast<char*>(malloc(capacity + 1));
  uint32_t count2 = 0;
  find(text, again, capacity, &count2);
  fuzz::Check(count2 == count && memcmp(out, again, count) == 0, "a second measurement differs");
  fuzz::RecordCode(name, static_cast<int>(count));
  free(again);
  free(out);
  *measured = count;
}

// Loads text and ";" into the scan buffer and parses it; 1 when it parsed.
bool ParseLoaded(const std::string& text) {
  qvpp::ExprScanState& s = qvpp::Ctx().scan;
  memcpy(s.buffer, text.data(), text.size());
  s.buffer[text.size()] = ';';
  s.buffer[text.size() + 1] = '\0';
  qvpp::BeginScan(static_cast<uint32_t>(text.size() + 1));
  return qvpp::ExprParse() == 0;
}

uint32_t DropBlanks(uint32_t end) {
  const char* buffer = qvpp::Ctx().scan.buffer;
  while (end > 1 && qvpp::IsBlank(static_cast<unsigned char>(buffer[end - 1]))) --end;
  return end;
}

uint32_t PlainExpression(const std::string& text) {
  ParseLoaded(text);
  return DropBlanks(qvpp::Ctx().scan.tokenStart);
}

// The list element as the algorithm reads: a bracketed group after the
// expression joins it; a text that does not parse is shortened one
// character at a time until a prefix does.
uint32_t PlainListElement(const std::string& text) {
  qvpp::ExprScanState& s = qvpp::Ctx().scan;
  bool accepted = ParseLoaded(text);
  uint32_t end = s.tokenStart;
  const char c = s.buffer[end];
  const char* opener = c ? strchr("({[<", c) : nullptr;
  if (opener) {
    const char closer = ")}]>"[opener - "({[<"];
    while (s.buffer[end] && s.buffer[end] != ';') {
      if (s.buffer[end++] == closer) break;
    }
  } else if (!accepted && c != ',') {
    end = 0;
    for (size_t cut = text.size(); cut-- > 0;) {
      if (ParseLoaded(text.substr(0, cut))) {
        end = s.tokenStart;
        break;
      }
    }
  }
  return DropBlanks(end);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  fuzz::Check(PreProcessorInstall(nullptr) == 0, "install failed");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t capacity = (size % 4 == 0) ? static_cast<uint32_t>(size % 23) : 20480;
  uint32_t expression = 0, element = 0;
  Measure(qvpp::FindExpressionEnd, text.c_str(), capacity, "FindExpressionEnd failed", &expression);
  Measure(qvpp::FindListElementEnd, text.c_str(), capacity, "FindListElementEnd failed", &element);
  text.resize(strlen(text.c_str()));
  if (capacity == 20480 && text.size() <= kPlainMax) {
    fuzz::Check(PlainExpression(text) == expression, "FindExpressionEnd differs from the plain algorithm");
    fuzz::Check(PlainListElement(text) == element, "FindListElementEnd differs from the plain algorithm");
  }
  return 0;
}
