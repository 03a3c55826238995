#include <gtest/gtest.h>

#include "includes/includes.h"

#include "Hid/HidInterfaceWatch.h"
#include "MessageLoop.h"
#include "StandInManager.h"

#include <dbt.h>

#include <cstddef>
#include <vector>

// The announcements of HID interfaces, both ways they come: the
// configuration manager's callback on a thread of the system's (played here
// by a stand-in with the same functions), and device broadcasts to the
// message-only window (sent here as the system sends them).
namespace
{
using Change = HidInterfaceWatch::Change;

// One call of the listener. Equality includes the thread, so the right path delivered off the
// message thread still fails a comparison.
struct Heard
{
    Change change;
    std::wstring path;
    bool onMessageThread;

    bool operator==(const Heard& other) const
    {
        return change == other.change && path == other.path && onMessageThread == other.onMessageThread;
    }

    // GoogleTest prints a Heard through this when a comparison fails; the detour over juce::String
    // turns the wide path into UTF-8.
    friend std::ostream& operator<<(std::ostream& out, const Heard& heard)
    {
        return out << (heard.change == Change::arrival ? "arrival " : "removal ")
                   << juce::String(heard.path.c_str()).toStdString()
                   << (heard.onMessageThread ? "" : " (off the message thread)");
    }
};

// The listener captures this Ear by address, so the Ear must outlive the watch: each test declares
// it first, and it is destroyed last.
struct Ear
{
    HidInterfaceWatch::Listener listener()
    {
        return [this](Change change, const std::wstring& path) {
            heard.push_back({ change, path, juce::MessageManager::getInstance()->isThisTheMessageThread() });
        };
    }
    std::vector<Heard> heard;
};

// Stands for a class that the watch must ignore, in a broadcast otherwise like a heard arrival.
const GUID otherClass = { 0xA5DCBF10, 0x6530, 0x11D2, { 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED } };

// A path as the system spells it, with a letter outside ASCII for good measure.
const std::wstring path = L"\\\\?\\HID#VID_BF19&PID_0004#7&2F\u00C9&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// The watch's window in this process (other programs' watches may run beside it).
HWND watchWindow()
{
    HWND window = nullptr;
    // Passing the last window found continues the search after it; passing null again would find
    // the same foreign window forever.
    while ((window = ::FindWindowExW(HWND_MESSAGE, window, HidInterfaceWatch::WINDOW_CLASS, nullptr)) != nullptr)
    {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

// A broadcast as the system sends it to the window.
std::vector<uint8_t> broadcast(DWORD deviceType, const GUID& interfaceClass, const std::wstring& text,
                               size_t pathRoom = std::wstring::npos)
{
    // With a pathRoom of 12 only the first 12 characters fit and no terminator follows, so
    // dbcc_size is all that tells where the path ends.
    auto record = recordWithPath(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), text, pathRoom);
    auto* header = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(record.data());
    header->dbcc_size = (DWORD) record.size();
    header->dbcc_devicetype = deviceType;
    header->dbcc_classguid = interfaceClass;
    return record;
}
} // namespace

TEST(HidInterfaceWatch, TheConfigurationManagerIsUsedWhereTheSystemHasIt)
{
    // Windows 8 and later have it; Wine 8 has not.
    const bool systemHasIt =
        ::GetProcAddress(::LoadLibraryW(L"cfgmgr32.dll"), "CM_Register_Notification") != nullptr;
    Ear ear;
    HidInterfaceWatch watch(ear.listener());
    EXPECT_EQ(watch.getSource(), systemHasIt ? HidInterfaceWatch::Source::configurationManager
                                             : HidInterfaceWatch::Source::windowMessages);
}

TEST(HidInterfaceWatch, BroadcastsToItsWindowOfHidInterfacesAreHeard)
{
    struct Case
    {
        const char* what;
        WPARAM event;
        std::vector<uint8_t> record;
        std::vector<Heard> heard;
    };
    // The last three cases each differ from the heard arrival in one thing: the event, the class
    // or the device type. The path cut to 12 characters is \\?\HID#VID_ and must be heard as
    // exactly that.
    const std::vector<Case> cases = {
        { "arrival", DBT_DEVICEARRIVAL, broadcast(DBT_DEVTYP_DEVICEINTERFACE, hidClass(), path),
          { { Change::arrival, path, true } } },
        { "removal", DBT_DEVICEREMOVECOMPLETE, broadcast(DBT_DEVTYP_DEVICEINTERFACE, hidClass(), path),
          { { Change::removal, path, true } } },
        { "a path without terminator ends with its record",
          DBT_DEVICEARRIVAL, broadcast(DBT_DEVTYP_DEVICEINTERFACE, hidClass(), path, 12),
          { { Change::arrival, path.substr(0, 12), true } } },
        { "a removal only asked for", DBT_DEVICEQUERYREMOVE,
          broadcast(DBT_DEVTYP_DEVICEINTERFACE, hidClass(), path), {} },
        { "another interface class", DBT_DEVICEARRIVAL, broadcast(DBT_DEVTYP_DEVICEINTERFACE, otherClass, path), {} },
        { "a volume", DBT_DEVICEARRIVAL, broadcast(DBT_DEVTYP_VOLUME, hidClass(), path), {} },
    };

    Ear ear;
    // The empty set of functions forces the window even on a system that has the configuration
    // manager.
    HidInterfaceWatch watch(ear.listener(), {});
    ASSERT_EQ(watch.getSource(), HidInterfaceWatch::Source::windowMessages);
    const HWND window = watchWindow();
    ASSERT_NE(window, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ear.heard.clear();
        ::SendMessageW(window, WM_DEVICECHANGE, c.event, reinterpret_cast<LPARAM>(c.record.data()));
        // SendMessageW returns only once the window has handled the message, so no flush is needed
        // before comparing.
        EXPECT_EQ(ear.heard, c.heard);
    }
}

TEST(HidInterfaceWatch, ConfigurationManagerAnnouncementsReachTheListenerOnTheMessageThread)
{
    Ear ear;
    HidInterfaceWatch watch(ear.listener(), StandInManager::functions());
    ASSERT_EQ(watch.getSource(), HidInterfaceWatch::Source::configurationManager);
    EXPECT_EQ(watchWindow(), nullptr);
    EXPECT_EQ(StandInManager::filter.FilterType, CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE);
    EXPECT_TRUE(::IsEqualGUID(StandInManager::filter.u.DeviceInterface.ClassGuid, hidClass()));

    StandInManager::announce(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, path);
    StandInManager::announce(CM_NOTIFY_ACTION_DEVICEQUERYREMOVE, path);
    StandInManager::announce(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, path, 12);
    // Announcements are queued, not passed on from the announcing thread; the flush below delivers
    // them in order, without the removal query.
    EXPECT_TRUE(ear.heard.empty());

    MessageLoop::flush();
    const std::vector<Heard> expected = { { Change::arrival, path, true }, { Change::removal, path.substr(0, 12), true } };
    EXPECT_EQ(ear.heard, expected);
}

TEST(HidInterfaceWatch, NothingIsHeardOnceTheWatchHasEnded)
{
    Ear ear;
    {
        HidInterfaceWatch watch(ear.listener(), StandInManager::functions());
        // Left undelivered on purpose: the watch ends while this arrival is still pending.
        StandInManager::announce(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, path);
    }
    EXPECT_EQ(StandInManager::unregistered, 1);
    {
        HidInterfaceWatch watch(ear.listener(), {});
    }
    EXPECT_EQ(watchWindow(), nullptr);

    // Gives the pending arrival its chance to come through; without the flush an empty list would
    // prove nothing.
    MessageLoop::flush();
    EXPECT_TRUE(ear.heard.empty());
}

TEST(HidInterfaceWatch, AConfigurationManagerThatRefusesLeavesItToTheWindow)
{
    Ear ear;
    HidInterfaceWatch watch(ear.listener(), StandInManager::functions(CR_FAILURE));
    EXPECT_EQ(watch.getSource(), HidInterfaceWatch::Source::windowMessages);
    // A refused registration leaves nothing to unregister.
    EXPECT_EQ(StandInManager::unregistered, 0);
}
