#pragma once

// Playing the system's side of the HID interface announcements: records as
// the system writes them, and a stand-in for the configuration manager's
// notification functions whose callback the test calls as the system would.

#include "Hid/HidInterfaceWatch.h"

extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

inline GUID hidClass()
{
    GUID guid;
    ::HidD_GetHidGuid(&guid);
    return guid;
}

// A record of the system's: a fixed part and a path of `pathRoom` characters
// (the whole path and its terminator unless given).
inline std::vector<uint8_t> recordWithPath(size_t pathOffset, const std::wstring& text,
                                           size_t pathRoom = std::wstring::npos)
{
    const size_t room = pathRoom == std::wstring::npos ? text.size() + 1 : pathRoom;
    std::vector<uint8_t> record(pathOffset + room * sizeof(wchar_t), 0);
    std::copy_n(reinterpret_cast<const uint8_t*>(text.c_str()), std::min(text.size() + 1, room) * sizeof(wchar_t),
                record.begin() + (std::ptrdiff_t) pathOffset);
    return record;
}

// The configuration manager's functions, recording what they are given.
struct StandInManager
{
    static inline CM_NOTIFY_FILTER filter {};
    static inline PVOID context = nullptr;
    static inline PCM_NOTIFY_CALLBACK callback = nullptr;
    static inline int unregistered = 0;
    static inline CONFIGRET answer = CR_SUCCESS;

    static CONFIGRET WINAPI registerNotification(PCM_NOTIFY_FILTER f, PVOID c, PCM_NOTIFY_CALLBACK cb,
                                                 PHCMNOTIFICATION notification)
    {
        filter = *f;
        context = c;
        callback = cb;
        *notification = reinterpret_cast<HCMNOTIFICATION>(&filter);
        return answer;
    }

    static CONFIGRET WINAPI unregisterNotification(HCMNOTIFICATION) { return ++unregistered, CR_SUCCESS; }

    static HidInterfaceWatch::ConfigurationManager functions(CONFIGRET result = CR_SUCCESS)
    {
        filter = {};
        context = nullptr;
        callback = nullptr;
        unregistered = 0;
        answer = result;
        return { &registerNotification, &unregisterNotification };
    }

    // An announcement as the system makes it: on a thread of its own.
    static void announce(CM_NOTIFY_ACTION action, const std::wstring& text, size_t pathRoom = std::wstring::npos)
    {
        const size_t offset = offsetof(CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink);
        auto record = recordWithPath(offset, text, pathRoom);
        auto* data = reinterpret_cast<CM_NOTIFY_EVENT_DATA*>(record.data());
        data->FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        data->u.DeviceInterface.ClassGuid = hidClass();
        std::thread([&] { callback(nullptr, context, action, data, (DWORD) record.size()); }).join();
    }
};

