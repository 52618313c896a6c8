/* Interface of the message library: the text of a message number. */
#ifndef QVPP_MESSAGE_LIBRARY_H
#define QVPP_MESSAGE_LIBRARY_H

#ifdef __cplusplus
extern "C" {
#endif

/* File name of the library and of its one exported function. */
#define QVN_MESSAGE_MODULE "libqvnerr.so"
#define QVN_MESSAGE_LOOKUP "QvnMessageText"

/* The text of message `number` in `language` (1, or 0 for the default),
 * ending in a carriage return and line feed;
 * null when the library has none. Inserts appear as %1 to %9. */
typedef const char *(*QvnMessageTextFn)(unsigned int number, unsigned int language);

#ifdef __cplusplus
}
#endif

#endif
