// Dynamic libraries of plug-ins; the system's search order applies.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

namespace qvpp {

void* LibraryLoad(const char* name) { return name ? reinterpret_cast<void*>(LoadLibraryA(name)) : nullptr; }

void* LibrarySymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace qvpp
