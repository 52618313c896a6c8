// Message numbers, generated from the one message table.
#pragma once
#include <cstdint>

namespace qvpp {

#define QVPP_MESSAGE(name, number, text) constexpr uint32_t name = number;
#include "../../messages/messages.def"
#undef QVPP_MESSAGE

// A fatal error's code: its number minus 0xC00001F4 (1 to 25 for run errors).
constexpr int32_t FatalCodeOf(uint32_t number) { return static_cast<int32_t>(number + 0x3FFFFE0Cu); }

}  // namespace qvpp
