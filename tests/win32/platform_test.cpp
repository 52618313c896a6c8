// The Windows platform layer on its own: mutex ownership and abandonment,
// libraries, message formatting from QvnErr.dll, file queries.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

using namespace qvpp;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAIL: %s\n", what);
    ++failures;
  }
}

struct Shared {
  PlatformMutex* mutex;
  HANDLE acquired;  // set by the waiter once it holds the mutex
  int result;
};

DWORD WINAPI AcquireAndRelease(void* p) {
  Shared* s = static_cast<Shared*>(p);
  s->result = MutexAcquire(s->mutex);
  SetEvent(s->acquired);
  if (s->result) MutexRelease(s->mutex);
  return 0;
}

DWORD WINAPI AcquireAndQuit(void* p) {
  Shared* s = static_cast<Shared*>(p);
  s->result = MutexAcquire(s->mutex);
  return 0;  // ends still owning the mutex
}

void RunThread(LPTHREAD_START_ROUTINE fn, Shared* s) {
  HANDLE t = CreateThread(nullptr, 0, fn, s, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
}

void TestMutex() {
  Shared s = {MutexCreateOwned(), CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
  Check(s.mutex != nullptr, "mutex created");

  // Created owned: another thread waits until the creator releases it.
  HANDLE t = CreateThread(nullptr, 0, AcquireAndRelease, &s, 0, nullptr);
  Check(WaitForSingleObject(s.acquired, 200) == WAIT_TIMEOUT, "the creator owns the new mutex");
  MutexRelease(s.mutex);
  Check(WaitForSingleObject(s.acquired, 5000) == WAIT_OBJECT_0 && s.result == 1, "acquired after release");
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);

  // A thread that ends holding it abandons it: the next acquisition fails
  // and does not keep it, so the one after that succeeds.
  RunThread(AcquireAndQuit, &s);
  Check(s.result == 1, "acquired by the quitting thread");
  Check(MutexAcquire(s.mutex) == 0, "an abandoned mutex is a failed acquisition");
  ResetEvent(s.acquired);
  RunThread(AcquireAndRelease, &s);
  Check(s.result == 1, "not kept after abandonment: another thread acquires it");
  Check(MutexAcquire(s.mutex) == 1, "plain acquisition");

  // Kernel mutexes are recursive, the context lock is not: the holder's second
  // acquisition fails and leaves it held once, so one release frees it.
  Check(MutexAcquire(s.mutex) == 0, "the holder cannot acquire it again");
  MutexRelease(s.mutex);
  ResetEvent(s.acquired);
  t = CreateThread(nullptr, 0, AcquireAndRelease, &s, 0, nullptr);
  Check(WaitForSingleObject(s.acquired, 5000) == WAIT_OBJECT_0 && s.result == 1, "free after one release");
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  MutexClose(s.mutex);
  CloseHandle(s.acquired);
  Check(MutexAcquire(nullptr) == 0, "no mutex, no acquisition");
}

void TestLibraries() {
  Check(LibraryLoad("no_such_library_here.dll") == nullptr, "missing library");
  void* kernel = LibraryLoad("kernel32.dll");
  Check(kernel != nullptr, "system library");
  Check(LibrarySymbol(kernel, "GetTickCount") != nullptr, "symbol found");
  Check(LibrarySymbol(kernel, "NoSuchFunctionHere") == nullptr, "missing symbol");
}

void TestMessages() {
  char buffer[5281];
  uint32_t error = 0;
  Check(MessageModuleLookup() == nullptr, "the message library is looked up, not loaded");
  Check(MessageFormat(nullptr, 0xC000020E, nullptr, 0, buffer, sizeof buffer, &error) == 0 && error != 0,
        "no module: failure with a system error code");

  if (LoadLibraryA("QvnErr.dll") == nullptr) {
    Check(false, "QvnErr.dll loads");
    return;
  }
  void* module = MessageModuleLookup();
  Check(module != nullptr, "found once the host loaded it");
  const char* inserts[] = {"main.prg", "12", "3"};
  uint32_t n = MessageFormat(module, 0x4000003F, inserts, 3, buffer, sizeof buffer, &error);
  Check(n == std::strlen(buffer) && std::strstr(buffer, "main.prg") && std::strstr(buffer, "12") &&
            std::strstr(buffer, "3"),
        "three inserts");
  // Fewer inserts than the text names: the rest are empty, nothing is read beyond.
  n = MessageFormat(module, 0xC000020F, inserts, 1, buffer, sizeof buffer, &error);
  Check(n != 0 && std::strstr(buffer, "main.prg") != nullptr, "missing inserts are empty");
  n = MessageFormat(module, 0xC0000203, nullptr, 0, buffer, sizeof buffer, &error);
  Check(n != 0 && buffer[n - 1] == '\n', "a text without inserts, ending its line");
  Check(MessageFormat(module, 0xC0000FFF, nullptr, 0, buffer, sizeof buffer, &error) == 0 &&
            error == ERROR_MR_MID_NOT_FOUND,
        "unknown number: not found");
  // Too long for the buffer: cut, and the whole length told.
  uint32_t whole = MessageFormat(module, 0xC0000203, nullptr, 0, buffer, sizeof buffer, &error);
  Check(MessageFormat(module, 0xC0000203, nullptr, 0, buffer, 8, &error) == whole && error == 0 &&
            std::strlen(buffer) == 7,
        "a text longer than the buffer");
}

void TestFiles() {
  char dir[MAX_PATH];
  char path[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  GetTempFileNameA(dir, "qpf", 0, path);
  Check(FileExists(path) == 1, "existing file");
  DeleteFileA(path);
  Check(FileExists(path) == 0, "deleted file");
  Check(FileExists(dir) == 0, "a directory is not a file");
  Check(FileExists("") == 0 && FileExists(nullptr) == 0, "no name");
}

}  // namespace

int main() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  TestMutex();
  TestLibraries();
  TestMessages();
  TestFiles();
  return failures != 0;
}
