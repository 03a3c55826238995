#include "Platform/DesktopScale.h"

#include <algorithm>
#include <cmath>

namespace
{
// The resolution at which a desktop draws at its design size.
constexpr double designDpi = 96.0;
// Scales between whole steps come in quarters on every desktop that offers
// them (125 %, 150 %, 175 %); a resolution slightly off 96 asks for nothing.
constexpr double scaleStep = 0.25;
} // namespace

float DesktopScale::globalFactor(double fontDpi, double appliedScale, juce::Rectangle<int> displayArea,
                                 juce::Rectangle<int> windowSize)
{
    if (fontDpi <= 0.0 || appliedScale <= 0.0 || windowSize.isEmpty())
        return 1.0f;

    const double wanted = std::round(fontDpi / designDpi / scaleStep) * scaleStep;
    // JUCE's own factor already covers a part (on GNOME, which sets both, all of it).
    double factor = std::max(1.0, wanted / appliedScale);
    if (! displayArea.isEmpty())
    {
        // Whole quarter steps down, which leaves room for the window's frame.
        const double fitting = std::floor(std::min((double) displayArea.getWidth() / windowSize.getWidth(),
                                                   (double) displayArea.getHeight() / windowSize.getHeight())
                                          / scaleStep)
                               * scaleStep;
        factor = std::max(1.0, std::min(factor, fitting));
    }
    return (float) factor;
}

void DesktopScale::apply(const juce::Component& content)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;
    // Logical sizes and the display's scale include the global factor in force.
    const double global = desktop.getGlobalScaleFactor();
    const auto unscaled = [global](juce::Rectangle<int> area) { return (area.toDouble() * global).toNearestInt(); };
    desktop.setGlobalScaleFactor(
        globalFactor(fontDpi(), display->scale / global, unscaled(display->userArea), unscaled(content.getBounds())));
}
