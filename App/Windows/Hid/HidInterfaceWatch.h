#pragma once

#include <windows.h>
#include <cfgmgr32.h>

#include <functional>
#include <memory>
#include <string>

// Arrivals and removals of HID device interfaces as the system announces
// them, each handed to the listener on the message thread with the
// interface's path.
//
// The configuration manager's CM_Register_Notification (Windows 8 and later)
// announces them on a thread of the system's pool; where it is missing (it is
// looked up at run time: Wine 8 has none, and a program that imported it
// would not start there) device broadcasts to a message-only window of the
// message thread (RegisterDeviceNotificationW, WM_DEVICECHANGE) do.
class HidInterfaceWatch
{
public:
    enum class Change
    {
        arrival,
        removal
    };
    using Listener = std::function<void(Change change, const std::wstring& path)>;

    // The configuration manager's notification functions, or nulls where the
    // system has none.  (mingw-w64's cfgmgr32.h declares their types only.)
    struct ConfigurationManager
    {
        using Register = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER filter, PVOID context, PCM_NOTIFY_CALLBACK callback,
                                            PHCMNOTIFICATION notification);
        using Unregister = CONFIGRET(WINAPI*)(HCMNOTIFICATION notification);

        Register registerNotification = nullptr;
        Unregister unregisterNotification = nullptr;

        // The system's, from cfgmgr32.dll.
        static ConfigurationManager lookUp();
    };

    enum class Source
    {
        configurationManager,
        windowMessages,
        none   // neither could be set up: nothing is announced
    };

    // Message thread.
    explicit HidInterfaceWatch(Listener listener,
                               ConfigurationManager manager = ConfigurationManager::lookUp());
    // Message thread.  Nothing reaches the listener afterwards, not even an
    // announcement already on its way.
    ~HidInterfaceWatch();

    HidInterfaceWatch(const HidInterfaceWatch&) = delete;
    HidInterfaceWatch& operator=(const HidInterfaceWatch&) = delete;

    Source getSource() const noexcept { return m_source; }

    // The class of the message-only window (one per watch).
    static constexpr const wchar_t* WINDOW_CLASS = L"KVQ-T5 HID interface watch";

private:
    struct Sink;

    bool watchConfigurationManager();
    bool watchWindowMessages();

    static DWORD CALLBACK configurationManagerEvent(HCMNOTIFICATION notification, PVOID context,
                                                     CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA data,
                                                     DWORD size);
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::shared_ptr<Sink> m_sink;
    ConfigurationManager m_manager;
    Source m_source = Source::none;

    HCMNOTIFICATION m_notification = nullptr;
    HWND m_window = nullptr;
    HDEVNOTIFY m_broadcasts = nullptr;
};
