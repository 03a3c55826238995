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

template <typename List>
auto findByRef(List& list, HidDeviceRef device)
{
    return std::find_if(list.begin(), list.end(), [device](const auto& entry) { return entry.get() == device; });
}
} // namespace

WindowsHidAccess::WindowsHidAccess(HidInterfaceWatch::ConfigurationManager manager) : m_manager(manager)
{
}

WindowsHidAccess::~WindowsHidAccess()
{
    registerDeviceMatchingCallback(nullptr, nullptr);
    for (auto& device : m_scheduled)
        device->close();
    m_scheduled.clear();
    m_deviceList.clear();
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
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        // DWORD-aligned, as the structure wants.
        std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, nullptr))
            continue;
        const size_t room = (size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
        paths.emplace_back(detail->DevicePath, ::wcsnlen(detail->DevicePath, room));
    }
    ::SetupDiDestroyDeviceInfoList(set);

    std::sort(paths.begin(), paths.end(), comesFirst);
    return paths;
}

std::vector<WindowsHidAccess::DevicePtr> WindowsHidAccess::enumerate()
{
    std::vector<DevicePtr> devices;
    for (const auto& path : listInterfacePaths())
        if (auto device = WindowsHidDevice::describe(path))
            devices.push_back(std::move(device));
    return devices;
}

bool WindowsHidAccess::buildDeviceList()
{
    // Watch before listing, so that a device arriving in between is announced.
    startWatch();
    m_deviceList = enumerate();
    return true;
}

HidDeviceRef WindowsHidAccess::getFirstDevice()
{
    return m_deviceList.empty() ? nullptr : m_deviceList.front().get();
}

HidDeviceRef WindowsHidAccess::getNextDevice(HidDeviceRef device)
{
    auto found = findByRef(m_deviceList, device);
    if (found == m_deviceList.end() || ++found == m_deviceList.end())
        return nullptr;
    return found->get();
}

void WindowsHidAccess::releaseDeviceList()
{
    m_deviceList.clear();
}

void WindowsHidAccess::registerDeviceMatchingCallback(HidDeviceCallback callback, void* context)
{
    m_matchingCallback = callback;
    m_matchingContext = callback != nullptr ? context : nullptr;

    if (callback != nullptr)
        startWatch();
    else
        m_watch.reset();
}

void WindowsHidAccess::startWatch()
{
    if (m_watch == nullptr)
        m_watch = std::make_unique<HidInterfaceWatch>(
            [this](HidInterfaceWatch::Change change, const std::wstring& path) { interfaceChanged(change, path); },
            m_manager);
}

void WindowsHidAccess::interfaceChanged(HidInterfaceWatch::Change change, const std::wstring& path)
{
    if (change == HidInterfaceWatch::Change::arrival)
        deviceAdded(path);
    else
        deviceRemoved(path);
}

void WindowsHidAccess::deviceAdded(const std::wstring& path)
{
    // Announced before the holder asked for arrivals: the device list has it.
    if (m_matchingCallback == nullptr)
        return;

    // Kept alive through the notification; scheduling keeps it longer.
    if (auto device = WindowsHidDevice::describe(path))
        m_matchingCallback(m_matchingContext, HID_RESULT_SUCCESS, this, device.get());
}

void WindowsHidAccess::deviceRemoved(const std::wstring& path)
{
    // A copy: the removal lets the device go, which changes m_scheduled.
    const auto scheduled = m_scheduled;
    for (const auto& device : scheduled)
        if (device->isAt(path))
        {
            // A report still being handed over fails now rather than at its
            // time-out, so that letting the device go does not wait for it.
            device->abortWrite();
            device->deliverRemoval(device->getCurrentSession());
        }
}

HidOpenResult WindowsHidAccess::scheduleDevice(HidDeviceRef device)
{
    auto windowsDevice = device != nullptr
                             ? std::static_pointer_cast<WindowsHidDevice>(device->weak_from_this().lock())
                             : nullptr;
    if (windowsDevice == nullptr)
        return HidOpenResult::failed;

    const auto result = windowsDevice->open();
    if (result == HidOpenResult::opened && findByRef(m_scheduled, device) == m_scheduled.end())
        m_scheduled.push_back(windowsDevice);
    return result;
}

void WindowsHidAccess::unscheduleDevice(HidDeviceRef device)
{
    auto found = findByRef(m_scheduled, device);
    if (found == m_scheduled.end())
        return;

    // Keep it alive until closed: it may be the last reference.
    const DevicePtr windowsDevice = *found;
    m_scheduled.erase(found);
    windowsDevice->close();
}

int WindowsHidAccess::setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data,
                                size_t length)
{
    if (device == nullptr || data == nullptr || type != HidReportType::output)
        return HID_RESULT_ERROR;

    return static_cast<WindowsHidDevice*>(device)->write(reportID, data, length);
}
