#include "api/context.h"

namespace qvpp {

Context gContext;  // zero-initialised; the only mutable state of the library

}  // namespace qvpp
