#include "api/context.h"

namespace qvpp {

namespace {
Context gContext;  // zero-initialised; the only mutable state of the library
}

Context& Ctx() { return gContext; }

}  // namespace qvpp
