// The platform layer: the context mutex, dynamic libraries, the message
// service and file-system queries. posix/ and win32/ implement it.
#pragma once
#include <cstdint>
#include <cstdio>

namespace qvpp {

struct PlatformMutex;

// Creates an unnamed process-local mutex already owned by the calling thread; null on failure.
PlatformMutex* MutexCreateOwned();
// Waits without limit. 1 only for a plain acquisition; a lock whose owner
// ended without releasing it (or any failure) is 0 and is not kept.
int MutexAcquire(PlatformMutex* mutex);
void MutexRelease(PlatformMutex* mutex);
void MutexClose(PlatformMutex* mutex);

// Dynamic libraries (plug-ins).
void* LibraryLoad(const char* name);
void* LibrarySymbol(void* library, const char* name);

// Message service: the message library module if the host has loaded it
// (looked up, never loaded here), else null.
void* MessageModuleLookup();
// Formats message `number` (language 1) from module with inserts %1..%9
// into buffer. Returns the text length, or 0 with *errorCode set.
uint32_t MessageFormat(void* module, uint32_t number, const char* const* inserts, int count, char* buffer,
                       uint32_t size, uint32_t* errorCode);

// 1 when a file of that name exists (relative to the current directory);
// a directory of that name is no file.
int FileExists(const char* path);
// 1 when the name designates a regular file (links followed).
int FileIsRegular(const char* path);

// Replacing a file in one piece. ReplacementOpen opens, in text mode, the
// stream that will become `target`: a regular or absent target is written
// through a temporary beside it, whose name goes to `work` (size bytes); other
// targets (devices, pipes) are written directly and `work` stays empty. Null
// when nothing can be opened. ReplacementCommit closes the stream; when `ok`
// and the close succeeded, the temporary takes the target's place, otherwise
// it is removed. 1 when the target now holds what was written.
FILE* ReplacementOpen(const char* target, char* work, uint32_t size);
int ReplacementCommit(FILE* stream, const char* target, const char* work, int ok);
// As ReplacementOpen, but only for a regular or absent target: for any other
// target (devices, pipes, directories) nothing is opened and the result is null.
FILE* ReplacementOpenTemporary(const char* target, char* work, uint32_t size);
// Bytes a `work` buffer needs for a target name of that length.
constexpr uint32_t ReplacementWorkSize(uint32_t targetLength) { return targetLength + 64; }
// Directory separator of candidate include paths.
constexpr char PATH_SEPARATOR =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif

}  // namespace qvpp
