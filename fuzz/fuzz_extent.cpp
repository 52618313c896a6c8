// The extent finders on arbitrary text, with a roomy or a tight capacity.
#include <cstdlib>
#include <cstring>
#include <string>

#include "exprscan/extent.h"
#include "harness.h"
#include "qvpp18.h"

namespace {

using Finder = int (*)(const char*, char*, uint32_t, uint32_t*);

void Measure(Finder find, const char* text, uint32_t capacity, const char* name) {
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
  free(again);
  free(out);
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
  Measure(qvpp::FindExpressionEnd, text.c_str(), capacity, "FindExpressionEnd failed");
  Measure(qvpp::FindListElementEnd, text.c_str(), capacity, "FindListElementEnd failed");
  return 0;
}
