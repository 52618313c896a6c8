// Rule definitions taken from the input, then statements run against them.
//
// Input: segments separated by NUL bytes. Every segment but the last is one
// definition: its first byte chooses the directive written in front of the
// rest (see kDirectives; the last choice writes the text as it stands, so
// any directive can appear). The last segment holds the statements. Without
// a NUL, the first line is the definition and the rest the statements.
#include <cstring>
#include <string>

#include "harness.h"
#include "qvpp18.h"

namespace {

const char* const kDirectives[] = {"#command ", "#xcommand ", "#translate ", "#xtranslate ", "#define ", ""};
constexpr size_t kDirectiveCount = sizeof kDirectives / sizeof kDirectives[0];

void AddDefinition(std::string* text, const char* data, size_t size) {
  if (size == 0) return;
  *text += kDirectives[static_cast<unsigned char>(data[0]) % kDirectiveCount];
  text->append(data + 1, size - 1);
  *text += '\n';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  fuzz::Check(fuzz::Reinstall(std::string()) == 0, "install failed");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  std::string definitions;
  const char* statements = data;
  size_t rest = size;
  const char* nul;
  while ((nul = static_cast<const char*>(memchr(statements, 0, rest))) != nullptr) {
    AddDefinition(&definitions, statements, nul - statements);
    rest -= nul - statements + 1;
    statements = nul + 1;
  }
  if (statements == data) {
    const char* eol = static_cast<const char*>(memchr(data, '\n', size));
    size_t first = eol ? eol - data : size;
    AddDefinition(&definitions, data, first);
    statements = data + (eol ? first + 1 : first);
    rest = size - (statements - data);
  }
  std::string body(statements, rest);

  // One run that defines and translates. When it ended early, the
  // statements again in a run of their own, against the rules it left.
  if (fuzz::RunLine((definitions + body).c_str(), 65536, nullptr) != 0) {
    fuzz::RunLine(body.c_str(), 4096, nullptr);
  }
  // Definitions stay for every later run: leave a fresh context for the next
  // input, so that memory stays bounded and every run is reproducible on its
  // own. Doing it here rather than first keeps this run's allocations and
  // releases in balance, so libFuzzer's leak check does not rerun the input.
  fuzz::Check(fuzz::Reinstall(std::string()) == 0, "install failed");
  return 0;
}
