#include "Sleep/ScreenSaverSuspension.h"

#include "includes/includes.h"

ScreenSaverSuspension::ScreenSaverSuspension()
{
    if (! hasDisplay() || ! juce::Desktop::isScreenSaverEnabled())
        return;

    juce::Desktop::setScreenSaverEnabled(false);
    m_suspending = true;
}

ScreenSaverSuspension::~ScreenSaverSuspension()
{
    if (m_suspending)
        juce::Desktop::setScreenSaverEnabled(true);
}

// JUCE lists no display unless it has opened the X display.
bool ScreenSaverSuspension::hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
