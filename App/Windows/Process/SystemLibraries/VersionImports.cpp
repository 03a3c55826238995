#include "Process/SystemLibraryTable.h"

// JUCE's reading of files' version resources (Windows' own version among them).
#define KVQ_VERSION_FUNCTIONS(F)                                                                                      \
    F(GetFileVersionInfoSizeW)                                                                                        \
    F(GetFileVersionInfoW)                                                                                            \
    F(VerQueryValueW)

KVQ_SYSTEM_LIBRARY(L"version.dll", version, KVQ_VERSION_FUNCTIONS)
