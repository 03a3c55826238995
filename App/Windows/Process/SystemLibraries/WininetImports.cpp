/*
 * Takes the wininet.dll functions listed here out of the import table and has
 * SystemLibraries::loadAll() look them up at the start, whether or not they are ever called.
 */
#include "Process/SystemLibraryTable.h"

// JUCE's web streams (compiled into juce_core; the program never goes online).
#define KVQ_WININET_FUNCTIONS(F)                                                                                      \
    F(FtpOpenFileW)                                                                                                   \
    F(HttpEndRequestW)                                                                                                \
    F(HttpOpenRequestW)                                                                                               \
    F(HttpQueryInfoW)                                                                                                 \
    F(HttpSendRequestExW)                                                                                             \
    F(InternetCloseHandle)                                                                                            \
    F(InternetConnectW)                                                                                               \
    F(InternetCrackUrlW)                                                                                              \
    F(InternetOpenW)                                                                                                  \
    F(InternetReadFile)                                                                                               \
    F(InternetSetFilePointer)                                                                                         \
    F(InternetSetOptionW)                                                                                             \
    F(InternetWriteFile)

// The list is expanded three times, into the slots, the function names and the slots' addresses,
// so functions[i] and slots[i] stay in step from a single list. Each name also becomes the string
// given to GetProcAddress, which matches exactly: the W of the wide versions has to be written
// out, as in InternetOpenW.
KVQ_SYSTEM_LIBRARY(L"wininet.dll", wininet, KVQ_WININET_FUNCTIONS)
