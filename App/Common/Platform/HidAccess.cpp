/*
 * Selects the backend that get() returns and passes callback registrations on to the device,
 * ignoring a null one.
 */
#include "Platform/HidAccess.h"

std::atomic<HidAccess*> HidAccess::m_pInstalled { nullptr };

void HidAccess::registerRemovalCallback(HidDeviceRef device, HidRemovalCallback callback, void* context)
{
    if (device != nullptr)
        device->setRemovalCallback(callback, context);
}

void HidAccess::registerInputReportCallback(HidDeviceRef device, uint8_t* buffer, uint32_t bufferSize,
                                            HidReportCallback callback, void* context)
{
    if (device != nullptr)
        device->setInputReportCallback(buffer, bufferSize, callback, context);
}

HidAccess& HidAccess::get()
{
    // Null means no override is in force.
    if (auto* installed = m_pInstalled.load())
        return *installed;

    return platform();
}

// The exchange installs the backend and keeps the one it displaced, so nested installs must end in
// reverse order.
HidAccess::ScopedInstall::ScopedInstall(HidAccess& backend) : m_pPrevious(m_pInstalled.exchange(&backend))
{
}

HidAccess::ScopedInstall::~ScopedInstall()
{
    m_pInstalled.store(m_pPrevious);
}
