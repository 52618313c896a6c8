// The context lock: a robust, error-checking process-local mutex.
#include <pthread.h>

#include <cerrno>
#include "diag/alloc.h"
#include "platform/platform.h"

namespace qvpp {

struct PlatformMutex {
  pthread_mutex_t mutex;
};

PlatformMutex* MutexCreateOwned() {
  auto* m = static_cast<PlatformMutex*>(CheckedAlloc(sizeof(PlatformMutex)));
  pthread_mutexattr_t attr;
  bool ok = pthread_mutexattr_init(&attr) == 0;
  if (ok) {
    // Robust: a lock whose owner thread ended is reported, not waited for forever.
    // Error-checking: a thread that already holds it gets a failure, not a deadlock.
    ok = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
         pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
         pthread_mutex_init(&m->mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
  }
  if (ok && pthread_mutex_lock(&m->mutex) != 0) {
    pthread_mutex_destroy(&m->mutex);
    ok = false;
  }
  if (!ok) {
    CheckedFree(m);
    return nullptr;
  }
  return m;
}

int MutexAcquire(PlatformMutex* m) {
  if (!m) return 0;
  int rc = pthread_mutex_lock(&m->mutex);
  if (rc == 0) return 1;
  if (rc == EOWNERDEAD) {
    // We own it now, but its previous owner ended inside a run: the run is
    // refused and the lock given back, made usable for the next caller.
    pthread_mutex_consistent(&m->mutex);
    pthread_mutex_unlock(&m->mutex);
  }
  return 0;
}

void MutexRelease(PlatformMutex* m) {
  if (m) pthread_mutex_unlock(&m->mutex);
}

void MutexClose(PlatformMutex* m) {
  if (!m) return;
  pthread_mutex_destroy(&m->mutex);
  CheckedFree(m);
}

}  // namespace qvpp
