#include "Process/SystemLibraryTable.h"

// JUCE's windows: the display outputs and their vertical blank.
#define KVQ_DXGI_FUNCTIONS(F) F(CreateDXGIFactory)

KVQ_SYSTEM_LIBRARY(L"dxgi.dll", dxgi, KVQ_DXGI_FUNCTIONS)
