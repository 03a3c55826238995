// JUCE declares its X11 window system (display, symbols, XSETTINGS) only for
// the units that ask for it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "Platform/DesktopScale.h"
#include "Window/XftDpi.h"

namespace
{
// Far more than any desktop's resources; a longer text is read in part.
constexpr long maxResourceWords = 1 << 18;
} // namespace

// The settings daemon's value first, as GTK reads it, then the X resources,
// as Qt and Xft read them.
double DesktopScale::fontDpi()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return 0.0;

    if (auto* settings = windowSystem->getXSettings())
    {
        const auto setting = settings->getSetting("Xft/DPI");
        if (setting.type == juce::XWindowSystemUtilities::XSetting::Type::integer)
            if (const auto dpi = XftDpi::fromXSettings(setting.integerValue); dpi > 0.0)
                return dpi;
    }

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const juce::XWindowSystemUtilities::GetXProperty resources(
        display, x11->xRootWindow(display, x11->xDefaultScreen(display)), XA_RESOURCE_MANAGER, 0, maxResourceWords,
        false, XA_STRING);
    if (! resources.success || resources.actualFormat != 8)
        return 0.0;
    return XftDpi::fromResources(reinterpret_cast<const char*>(resources.data), (size_t) resources.numItems);
}
