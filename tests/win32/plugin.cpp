// Test plug-in: a C-callable hook the library loads with LoadLibraryA.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
// The replacement text of REENTER; the hook runs inside the library's serialised runs.
char reentered[64];
}  // namespace

extern "C" __declspec(dllexport) int __cdecl TestHook(const char* text, const char** replacement) {
  if (std::strncmp(text, "SHOUT", 5) == 0) {
    *replacement = "? \"hooked\"";
    return 1;
  }
  if (std::strncmp(text, "VERBATIM", 8) == 0) {
    *replacement = "verbatim text";
    return 2;
  }
  if (std::strncmp(text, "REENTER", 7) == 0) {
    // A hook that calls back into the library while its run is in progress.
    using LineFn = int(__cdecl*)(const char*, char*, unsigned);
    auto line = reinterpret_cast<LineFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("QVPP18.dll"), "_PreProcessLine")));
    char out[64];
    int code = line ? line("? 1\n", out, sizeof out) : -1;
    std::snprintf(reentered, sizeof reentered, "? %d", code);
    *replacement = reentered;
    return 1;
  }
  return 0;
}
