// Message texts from the message library, which the host has loaded.
#include <dlfcn.h>

#include <cerrno>

#include "../../../messages/message_library.h"
#include "platform/platform.h"

namespace qvpp {

namespace {
// Error codes of the message service.
#ifdef ELIBACC
constexpr uint32_t MESSAGE_NO_MODULE = ELIBACC;  // no message library in the process
#else
constexpr uint32_t MESSAGE_NO_MODULE = ENOENT;
#endif
constexpr uint32_t MESSAGE_NOT_FOUND = ENOMSG;  // the library has no text for the number
constexpr uint32_t MESSAGE_LANGUAGE = 1;
}  // namespace

void* MessageModuleLookup() { return dlopen(QVN_MESSAGE_MODULE, RTLD_NOLOAD | RTLD_NOW); }

uint32_t MessageFormat(void* module, uint32_t number, const char* const* inserts, int count, char* buffer,
                       uint32_t size, uint32_t* errorCode) {
  uint32_t scratch = 0;
  if (!errorCode) errorCode = &scratch;
  auto lookup = module ? reinterpret_cast<QvnMessageTextFn>(dlsym(module, QVN_MESSAGE_LOOKUP)) : nullptr;
  if (!lookup) {
    *errorCode = MESSAGE_NO_MODULE;
    return 0;
  }
  const char* text = lookup(number, MESSAGE_LANGUAGE);
  if (!text || !*text) {
    *errorCode = MESSAGE_NOT_FOUND;
    return 0;
  }
  if (!inserts) count = 0;
  // Copies as much as fits and counts the whole, so a caller sees an oversized text.
  uint32_t length = 0;
  auto put = [&](char c) {
    if (buffer && length + 1 < size) buffer[length] = c;
    ++length;
  };
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[1] - '0' <= count) {
      for (const char* q = inserts[p[1] - '1']; q && *q; ++q) put(*q);
      ++p;
    } else {
      put(*p);
    }
  }
  if (buffer && size > 0) buffer[length < size ? length : size - 1] = '\0';
  return length;
}

}  // namespace qvpp
