// The context lock: an unnamed kernel mutex local to the process.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "diag/alloc.h"
#include "platform/platform.h"

namespace qvpp {

struct PlatformMutex {
  HANDLE handle;  // the kernel mutex
  bool held;      // a run holds it; touched only by the thread that owns the mutex
};

PlatformMutex* MutexCreateOwned() {
  HANDLE handle = CreateMutexA(nullptr, TRUE, nullptr);
  if (handle == nullptr) return nullptr;
  auto* m = static_cast<PlatformMutex*>(CheckedAlloc(sizeof(PlatformMutex)));
  m->handle = handle;
  m->held = true;
  return m;
}

int MutexAcquire(PlatformMutex* m) {
  if (!m) return 0;
  DWORD result = WaitForSingleObject(m->handle, INFINITE);
  if (result == WAIT_OBJECT_0) {
    // Kernel mutexes are recursive: a second acquisition by the thread that
    // holds it (a plug-in hook calling back in) must fail, not share the run's
    // state. Only the owner can get here while `held` is set.
    if (m->held) {
      ReleaseMutex(m->handle);
      return 0;
    }
    m->held = true;
    return 1;
  }
  if (result == WAIT_ABANDONED) {
    // Its owner ended inside a run: we own it now, but refuse the run and
    // give the lock back, usable for the next caller.
    m->held = false;
    ReleaseMutex(m->handle);
  }
  return 0;
}

void MutexRelease(PlatformMutex* m) {
  if (!m) return;
  m->held = false;
  ReleaseMutex(m->handle);
}

void MutexClose(PlatformMutex* m) {
  if (!m) return;
  CloseHandle(m->handle);
  CheckedFree(m);
}

}  // namespace qvpp
