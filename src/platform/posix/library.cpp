// Dynamic libraries of plug-ins.
#include <dlfcn.h>

#include "platform/platform.h"

namespace qvpp {

// Loads a library with its undefined symbols resolved at once, so a missing one fails here, not
// later.
void* LibraryLoad(const char* name) { return name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* LibrarySymbol(void* library, const char* name) {
  return (library && name) ? dlsym(library, name) : nullptr;
}

}  // namespace qvpp
