#include "Platform/DesktopScale.h"

// Windows scales a per-monitor-aware program's windows itself, and JUCE
// follows each monitor's scale; there is no separate font resolution to
// follow.
double DesktopScale::fontDpi()
{
    return 0.0;
}
