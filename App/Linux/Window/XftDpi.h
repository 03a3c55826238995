#pragma once

#include <cstddef>

// The font resolution an X11 desktop asks for, from either place it is kept:
// the XSETTINGS value "Xft/DPI" of the desktop's settings daemon, or the
// "Xft.dpi" entry of the X resources (the root window's RESOURCE_MANAGER
// text, as xrdb loads it from ~/.Xresources).  Both are outside text and
// numbers: they are read as bytes and never become JUCE strings.
class XftDpi
{
public:
    // From "Xft/DPI", in 1024ths of a dot per inch (-1 for "the default");
    // 0 when it asks for nothing.
    static double fromXSettings(int value);

    // From the resources' text (not zero-terminated): the value of the last
    // "Xft.dpi" line; 0 when there is none or it is no positive number.
    static double fromResources(const char* text, size_t length);
};
