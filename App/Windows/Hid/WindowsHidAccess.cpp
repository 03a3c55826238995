/*
 * Lists the HID interfaces present and turns system announcements into arrivals and removals for
 * the base class. Listing goes from SetupAPI's paths, sorted, through WindowsHidDevice::describe()
 * to device objects. Once watched, changes come through interfaceChanged(): a removal is matched
 * by path against known devices, an arrival is described afresh and announced. The watch's
 * callback captures this object, which owns the watch in m_watch.
 */
#include "Hid/WindowsHidAccess.h"

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>

HidAccess& HidAccess::platform()
{
    static WindowsHidAccess access;
    return access;
}

namespace
{
// The system lists interfaces in the order their devices were found; the
// list is sorted by path so that the same devices always come in the same
// order.
bool comesFirst(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), (int) a.size(), b.c_str(), (int) b.size(), TRUE) == CSTR_LESS_THAN;
}
} // namespace

WindowsHidAccess::WindowsHidAccess(HidInterfaceWatch::ConfigurationManager manager) : m_manager(manager)
{
}

WindowsHidAccess::~WindowsHidAccess()
{
    // Done here, while m_watch still exists: virtual calls from the base's destructor would no
    // longer reach this class's overrides.
    registerDeviceMatchingCallback(nullptr, nullptr);
    closeAll();
}

std::vector<std::wstring> WindowsHidAccess::listInterfacePaths()
{
    std::vector<std::wstring> paths;
    GUID hidClass;
    ::HidD_GetHidGuid(&hidClass);
    const HDEVINFO set = ::SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return paths;

    SP_DEVICE_INTERFACE_DATA entry {};
    entry.cbSize = sizeof(entry);
    for (DWORD index = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &entry); ++index)
    {
        // The first call passes no buffer and is expected to fail; it only fills in the size
        // needed.
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        // DWORD-aligned, as the structure wants.
        std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // The fixed structure's size, not the buffer's: SetupAPI refuses any other value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, nullptr))
            continue;
        // Characters that fit behind the 4-byte header: a size of 204 gives (204 - 4) / 2 = 100,
        // the terminator included.
        const size_t room = (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
        paths.emplace_back(detail->DevicePath, ::wcsnlen(detail->DevicePath, room));
    }
    ::SetupDiDestroyDeviceInfoList(set);

    std::sort(paths.begin(), paths.end(), comesFirst);
    return paths;
}

std::vector<HidBackend::DevicePtr> WindowsHidAccess::listDevices()
{
    // An interface that cannot be described, perhaps gone since it was listed, is left out.
    std::vector<DevicePtr> devices;
    for (const auto& path : listInterfacePaths())
        if (auto device = WindowsHidDevice::describe(path))
            devices.push_back(std::move(device));
    return devices;
}

void WindowsHidAccess::prepareWatch()
{
    watchArrivals(true);
}

void WindowsHidAccess::watchArrivals(bool watching)
{
    // Repeated calls with true keep the existing watch.
    if (!watching)
        m_watch.reset();
    else if (m_watch == nullptr)
        m_watch = std::make_unique<HidInterfaceWatch>(
            [this](HidInterfaceWatch::Change change, const std::wstring& path) { interfaceChanged(change, path); },
            m_manager);
}

void WindowsHidAccess::interfaceChanged(HidInterfaceWatch::Change change, const std::wstring& path)
{
    // Removals are handled before the wantsArrivals() test, so they count even when no arrivals
    // are wanted.
    if (change == HidInterfaceWatch::Change::removal)
    {
        devicesGone([&path](const HidDevice& device) { return static_cast<const WindowsHidDevice&>(device).isAt(path); });
        return;
    }

    // Announced before the holder asked for arrivals: the device list has it.
    if (!wantsArrivals())
        return;
    // Kept alive through the notification; scheduling keeps it longer.
    if (auto device = WindowsHidDevice::describe(path))
        announce(device.get());
}
