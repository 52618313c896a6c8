// Message texts from the message-table resource of QvnErr.dll, which the host
// has loaded.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

namespace qvpp {

namespace {
// The message table holds one language, numbered 1 where it is compiled.
constexpr DWORD MESSAGE_LANGUAGE = 1;
// Inserts the printers pass at most.
constexpr int MAX_INSERTS = 9;
}  // namespace

void* MessageModuleLookup() { return reinterpret_cast<void*>(GetModuleHandleA("QvnErr.dll")); }

uint32_t MessageFormat(void* module, uint32_t number, const char* const* inserts, int count, char* buffer,
                       uint32_t size, uint32_t* errorCode) {
  uint32_t scratch = 0;
  if (!errorCode) errorCode = &scratch;
  *errorCode = 0;
  if (!buffer || size == 0) {
    *errorCode = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  // Unused slots point at an empty text, so a text naming more inserts than
  // were passed reads nothing beyond this array.
  DWORD_PTR arguments[MAX_INSERTS];
  if (count < 0 || !inserts) count = 0;
  if (count > MAX_INSERTS) count = MAX_INSERTS;
  for (int i = 0; i < MAX_INSERTS; ++i)
    arguments[i] = reinterpret_cast<DWORD_PTR>(i < count && inserts[i] ? inserts[i] : "");
  // A null module makes the service search the host's own image, as it would
  // for any caller that found no message library.
  const DWORD flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY;
  auto* args = reinterpret_cast<va_list*>(arguments);
  DWORD length = FormatMessageA(flags, static_cast<LPCVOID>(module), number, MESSAGE_LANGUAGE, buffer, size, args);
  if (length != 0) return length;
  *errorCode = GetLastError();
  buffer[0] = '\0';
  if (*errorCode == ERROR_INSUFFICIENT_BUFFER) {
    // Too long for the buffer: copy what fits and give the whole length, so
    // that the caller sees an oversized text rather than a failed service.
    char* whole = nullptr;
    length = FormatMessageA(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, static_cast<LPCVOID>(module), number,
                            MESSAGE_LANGUAGE, reinterpret_cast<LPSTR>(&whole), 0, args);
    if (length != 0 && whole) {
      uint32_t copied = length < size ? length : size - 1;
      CopyMemory(buffer, whole, copied);
      buffer[copied] = '\0';
      *errorCode = 0;
    }
    if (whole) LocalFree(whole);
    return length;
  }
  if (*errorCode == 0) *errorCode = ERROR_MR_MID_NOT_FOUND;
  return 0;
}

}  // namespace qvpp
