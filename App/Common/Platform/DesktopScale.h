#pragma once

#include "includes/includes.h"

// How much larger than its design size the desktop wants the program drawn.
// JUCE follows the desktop's window scaling factor by itself (on X11 the
// XSETTINGS value Gdk/WindowScalingFactor that GNOME and Xfce set).  It does
// not follow the font resolution, by which many desktops ask for larger text
// instead: Xft.dpi 192 for a screen of twice the usual density, as KDE Plasma
// sets it, and as users of i3, Openbox and other desktops without a settings
// daemon put it in ~/.Xresources.  GTK and Qt programs follow that
// resolution.  This program's screens fit their texts into fixed places, so
// it enlarges everything alike, through JUCE's global scale factor: windows,
// texts, pictures and size hints grow together.  The X screen's own DPI is
// not followed here (X servers mostly report 96 whatever the monitor, or a
// figure from the monitor's description that is often wrong; GTK and Qt
// ignore it); JUCE falls back to it only where neither gsettings nor dconf
// is installed.
class DesktopScale
{
public:
    // The font resolution the desktop asks for, in dots per inch; 0 when it
    // asks for none.  Message thread, with the display open.
    static double fontDpi();

    // The global scale factor for a desktop whose font resolution is
    // `fontDpi` while JUCE already draws at `appliedScale`: what the
    // resolution asks for beyond that (in quarter steps), never below 1, and
    // no more than lets a window of `windowSize` fit in `displayArea` (both in
    // JUCE's logical pixels before the global factor).
    static float globalFactor(double fontDpi, double appliedScale, juce::Rectangle<int> displayArea,
                              juce::Rectangle<int> windowSize);

    // Sets JUCE's global scale factor for a window of `content`'s present
    // size on the main display.  Message thread; before any window on the
    // desktop takes its size (JUCE keeps a window's pixels when the factor
    // changes, and shrinks its content).
    static void apply(const juce::Component& content);
};
