#pragma once

#include "includes/includes.h"

// Tells the desktop's window manager that a top-level window keeps the size it
// has now, so that the user cannot resize it by its frame.  JUCE marks a window
// that is not resizable in its own way, but not every window manager honours
// that mark alone.
class FixedWindowSize
{
public:
    // Call once the window is on the desktop with its final size.  False when
    // the component has no native window or the platform has nothing to tell.
    static bool apply(juce::Component& window);
};
