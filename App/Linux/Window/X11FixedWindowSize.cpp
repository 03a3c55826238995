// JUCE declares its X11 window system (display, symbols) only for the units
// that ask for it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "Platform/FixedWindowSize.h"

// On X11 a fixed size is a minimum size equal to the maximum size in the
// window's WM_NORMAL_HINTS.  JUCE 7 computes exactly that for windows that are
// not resizable, but each time it moves or sizes the window it writes the
// hints again with position and size only, which leaves the window resizable
// for window managers that read nothing else.  This writes what JUCE writes
// (the size and position the program asked for) together with the fixed size.
bool FixedWindowSize::apply(juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;

    const auto bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical(peer->getBounds());
    XSizeHints hints {};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize;
    hints.x = bounds.getX();
    hints.y = bounds.getY();
    hints.width = hints.min_width = hints.max_width = bounds.getWidth();
    hints.height = hints.min_height = hints.max_height = bounds.getHeight();

    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = windowSystem->getDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x11->xSetWMNormalHints(display, static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())), &hints);
    x11->xFlush(display);
    return true;
}
