/* Public interface of the source preprocessor library.
 *
 * Call PreProcessorInstall once, then any number of PreProcessFile and
 * PreProcessLine calls (from any thread; they are serialised), then
 * PreProcessorUninstall when no other call is in progress. */
#ifndef QVPP18_H
#define QVPP18_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(QVPP_BUILDING_LIBRARY)
#    define QVPP_API __declspec(dllexport)
#  else
#    define QVPP_API __declspec(dllimport)
#  endif
#  define QVPP_CALL __cdecl
#else
#  define QVPP_API __attribute__((visibility("default")))
#  define QVPP_CALL
#endif

/* Result codes of the entry points. 1 to 25 are the codes of fatal errors
 * (message number minus 0xC00001F4); map them with PPRC2QVN. */
#define QVPP_OK 0
#define QVPP_SOURCE_NOT_LOADED 4014 /* PreProcessFile: source missing or unreadable */
#define QVPP_RESOURCE_FAILURE 4015  /* not installed, lock failure, null text, second install */

/* Ordinal 1: preprocess text held in memory into result (size bytes, always
 * zero-terminated unless size is 0). */
QVPP_API int QVPP_CALL PreProcessLine(const char *text, char *result, unsigned int size);
/* Ordinal 2: create the context; standardHeader may be null. */
QVPP_API int QVPP_CALL PreProcessorInstall(const char *standardHeader);
/* Ordinal 3: release the context. Always 0. */
QVPP_API int QVPP_CALL PreProcessorUninstall(void);
/* Ordinal 4: preprocess a source file; outputName may be null (definitions only). */
QVPP_API int QVPP_CALL PreProcessFile(const char *sourceName, const char *outputName);
/* Ordinal 5: 0 for 0, otherwise code + 4000. */
QVPP_API unsigned int QVPP_CALL PPRC2QVN(unsigned int code);

#ifdef __cplusplus
}
#endif

#endif
