// The message library: every message text of the one message table.
#include <cstdint>

#include "message_library.h"

namespace {

struct MessageText {
  uint32_t number;
  const char* text;
};

// Every text ends with a carriage return and line feed, as message tables
// store them; printers strip it and end the line themselves.
constexpr MessageText kMessages[] = {
#define QVPP_MESSAGE(name, number, text) {number, text "\r\n"},
#include "messages.def"
#undef QVPP_MESSAGE
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* QvnMessageText(unsigned int number,
                                                                            unsigned int language) {
  if (language > 1) return nullptr;
  for (const MessageText& m : kMessages)
    if (m.number == number) return m.text;
  return nullptr;
}
