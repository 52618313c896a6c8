// Test plug-in: a C-callable hook the library loads with LoadLibraryA.
#include <cstring>

extern "C" __declspec(dllexport) int __cdecl TestHook(const char* text, const char** replacement) {
  if (std::strncmp(text, "SHOUT", 5) == 0) {
    *replacement = "? \"hooked\"";
    return 1;
  }
  if (std::strncmp(text, "VERBATIM", 8) == 0) {
    *replacement = "verbatim text";
    return 2;
  }
  return 0;
}
