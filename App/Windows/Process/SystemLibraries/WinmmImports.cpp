/*
 * Routes timeBeginPeriod and timeGetTime through slots that SystemLibraries::loadAll() fills from
 * winmm.dll before the C runtime starts.
 */
#include "Process/SystemLibraryTable.h"

// JUCE's clock and timer resolution.
#define KVQ_WINMM_FUNCTIONS(F)                                                                                        \
    F(timeBeginPeriod)                                                                                                \
    F(timeGetTime)

KVQ_SYSTEM_LIBRARY(L"winmm.dll", winmm, KVQ_WINMM_FUNCTIONS)
