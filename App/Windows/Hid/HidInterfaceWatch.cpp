/*
 * Turns the system's announcements of HID interfaces into listener calls on the message thread.
 * The constructor tries the configuration manager first and falls back to a message-only window.
 * Both sources carry a raw pointer to the sink, which the watch owns: the configuration manager's
 * callback posts to the message thread, while the window procedure, already there, calls the
 * listener directly. The destructor therefore has to stop both sources before the sink goes.
 */
#include "Hid/HidInterfaceWatch.h"

#include "includes/includes.h"

#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}

#include <cstddef>
#include <cwchar>

namespace
{
GUID hidInterfaceClass()
{
    GUID guid;
    ::HidD_GetHidGuid(&guid);
    return guid;
}

// A path the system wrote into a record of `size` bytes from `offset` on; it
// ends at its terminator or at the record's end, whichever comes first.
std::wstring pathIn(const void* record, size_t size, size_t offset)
{
    // Also keeps the unsigned subtraction below from wrapping when the record ends before the
    // text.
    if (size <= offset)
        return {};
    const auto* text = reinterpret_cast<const wchar_t*>(static_cast<const char*>(record) + offset);
    // The limit is in characters, not bytes: a record of 30 bytes with text from 24 allows at most
    // (30 - 24) / 2 = 3.
    return std::wstring(text, ::wcsnlen(text, (size - offset) / sizeof(wchar_t)));
}
} // namespace

// What the system's announcements reach: shared with the announcements on
// their way to the message thread, which find it gone once the watch is.
struct HidInterfaceWatch::Sink : std::enable_shared_from_this<Sink>
{
    explicit Sink(Listener l) : listener(std::move(l)) {}

    // Message thread.  The listener may end the watch; the sink outlives
    // the call.
    void tell(Change change, const std::wstring& path)
    {
        // If the listener destroys the watch, the watch's reference goes; this one keeps the
        // running std::function from being destroyed under its own call.
        const auto keep = shared_from_this();
        if (!path.empty())
            listener(change, path);
    }

    // Any thread.
    void post(Change change, std::wstring path)
    {
        // A weak reference, so that a queued announcement does not prolong the listener's life
        // beyond the watch.
        std::weak_ptr<Sink> sink = weak_from_this();
        juce::MessageManager::callAsync([sink, change, path = std::move(path)] {
            if (auto alive = sink.lock())
                alive->tell(change, path);
        });
    }

    const Listener listener;
};

HidInterfaceWatch::ConfigurationManager HidInterfaceWatch::ConfigurationManager::lookUp()
{
    // Loaded once and kept for the process's life.
    static const ConfigurationManager system = [] {
        ConfigurationManager manager;
        // From the system's folder only: not a DLL that lies beside the
        // program (a portable copy may be unpacked among downloads).
        if (const HMODULE library = ::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        {
            manager.registerNotification = reinterpret_cast<Register>(
                reinterpret_cast<void*>(::GetProcAddress(library, "CM_Register_Notification")));
            manager.unregisterNotification = reinterpret_cast<Unregister>(
                reinterpret_cast<void*>(::GetProcAddress(library, "CM_Unregister_Notification")));
        }
        // Both or neither: a registration that could not be undone would go on calling with a sink
        // that no longer exists.
        if (manager.registerNotification == nullptr || manager.unregisterNotification == nullptr)
            return ConfigurationManager {};
        return manager;
    }();
    return system;
}

HidInterfaceWatch::HidInterfaceWatch(Listener listener, ConfigurationManager manager)
    : m_sink(std::make_shared<Sink>(std::move(listener))), m_manager(manager)
{
    // If both attempts fail, m_source keeps its initial value, none.
    if (watchConfigurationManager())
        m_source = Source::configurationManager;
    else if (watchWindowMessages())
        m_source = Source::windowMessages;
}

HidInterfaceWatch::~HidInterfaceWatch()
{
    // Returns once no announcement is being made any more.
    if (m_notification != nullptr)
        m_manager.unregisterNotification(m_notification);
    if (m_broadcasts != nullptr)
        ::UnregisterDeviceNotification(m_broadcasts);
    if (m_window != nullptr)
        ::DestroyWindow(m_window);
}

bool HidInterfaceWatch::watchConfigurationManager()
{
    if (m_manager.registerNotification == nullptr || m_manager.unregisterNotification == nullptr)
        return false;

    CM_NOTIFY_FILTER filter {};
    filter.cbSize = sizeof(filter);
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = hidInterfaceClass();
    // The context is a bare pointer and takes no share in the sink; it stays valid because the
    // destructor unregisters before m_sink is released.
    if (m_manager.registerNotification(&filter, m_sink.get(), configurationManagerEvent, &m_notification)
        != CR_SUCCESS)
    {
        // The destructor unregisters whatever is not null here.
        m_notification = nullptr;
        return false;
    }
    return true;
}

DWORD CALLBACK HidInterfaceWatch::configurationManagerEvent(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action,
                                                            PCM_NOTIFY_EVENT_DATA data, DWORD size)
{
    auto* sink = static_cast<Sink*>(context);
    const bool interfaceChange =
        action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL || action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL;
    // The size is checked before FilterType is read, so a record too short to reach the path is
    // dropped without looking into it.
    if (sink == nullptr || data == nullptr || !interfaceChange
        || size < offsetof(CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink)
        || data->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE)
        return ERROR_SUCCESS;

    // The path is copied out here, since the record belongs to the system and the listener runs
    // later on another thread.
    sink->post(action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL ? Change::arrival : Change::removal,
               pathIn(data, size, offsetof(CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink)));
    return ERROR_SUCCESS;
}

bool HidInterfaceWatch::watchWindowMessages()
{
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    // A window class can be registered only once under its name in a process, so all watches share
    // this one result.
    static const bool registered = [module] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = module;
        windowClass.lpszClassName = WINDOW_CLASS;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered)
        return false;

    // A child of HWND_MESSAGE is never shown and gets no ordinary broadcasts, hence the explicit
    // registration for device notifications below.
    m_window = ::CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (m_window == nullptr)
        return false;
    ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_sink.get()));

    DEV_BROADCAST_DEVICEINTERFACE_W filter {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = hidInterfaceClass();
    m_broadcasts = ::RegisterDeviceNotificationW(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (m_broadcasts == nullptr)
    {
        ::DestroyWindow(m_window);
        // Cleared so that the destructor does not destroy the window a second time.
        m_window = nullptr;
        return false;
    }
    return true;
}

LRESULT CALLBACK HidInterfaceWatch::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DEVICECHANGE || (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE))
        return ::DefWindowProcW(window, message, wParam, lParam);

    // Null for messages that arrive before watchWindowMessages() has stored the sink.
    auto* sink = reinterpret_cast<Sink*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // The type and size must fit before the header may be read as the longer interface record.
    if (sink == nullptr || header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE
        || header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
        return TRUE;

    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    // The path is passed as a copy of its own, so it stays valid even if the listener ends the
    // watch and with it this window.
    if (::IsEqualGUID(broadcast->dbcc_classguid, hidInterfaceClass()))
        sink->tell(wParam == DBT_DEVICEARRIVAL ? Change::arrival : Change::removal,
                   pathIn(broadcast, broadcast->dbcc_size, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)));
    return TRUE;
}
