// Filling a freshly installed context: switches, predefined symbols,
// include directories, the standard header.
#pragma once
#include <cstdint>

namespace qvpp {

// 0, or the fatal code of an error raised while the standard header was read.
int32_t SetUpContext(const char* standardHeader);

}  // namespace qvpp
