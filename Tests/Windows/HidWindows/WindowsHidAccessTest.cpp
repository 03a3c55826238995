#include <gtest/gtest.h>

#include "Hid/WindowsHidAccess.h"
#include "HidCtrl/HidCtrl.h"
#include "MessageLoop.h"
#include "PipeDevice.h"
#include "StandInBackend.h"
#include "StandInManager.h"

#include <cwctype>

// The Windows layer over the system's own HID devices.  Build machines have
// no controller (the real one is exercised in a virtual machine); Wine lists
// HID devices of its own (a mouse and a keyboard), which stand in for a
// device that is present, and the announcements come from a stand-in of the
// configuration manager.
namespace
{
struct Listed
{
    std::wstring path;
    int32_t vendor, product;

    // Lets EXPECT_EQ compare two whole listings, order included, as vectors compare element by
    // element.
    bool operator==(const Listed& other) const
    {
        return path == other.path && vendor == other.vendor && product == other.product;
    }
};

// Leaves the device list built, so that a caller can go on to walk and open the same devices;
// releasing it is the caller's part.
std::vector<Listed> listOf(WindowsHidAccess& access)
{
    std::vector<Listed> listed;
    access.buildDeviceList();
    for (auto device = access.getFirstDevice(); device != nullptr; device = access.getNextDevice(device))
        listed.push_back({ static_cast<WindowsHidDevice*>(device)->getPath(), device->getVendorID(),
                           device->getProductID() });
    return listed;
}

std::wstring upperCase(std::wstring text)
{
    for (auto& c : text)
        c = (wchar_t) std::towupper(c);
    return text;
}

// One counter for three callbacks: a single check for zero covers them together.
class CountingHandler : public HidHandler
{
public:
    void removalCallBack() override { ++events; }
    void matchingCallBack() override { ++events; }
    void inputCallBack() override { ++events; }
    int events = 0;
};

// What the access layer tells its holder.
struct Holder
{
    static void arrival(void* context, int, void*, HidDeviceRef device)
    {
        // The context is the Holder given at registration. Path and IDs are copied, so the record
        // does not depend on the device staying in the list.
        static_cast<Holder*>(context)->arrived.push_back(
            { static_cast<WindowsHidDevice*>(device)->getPath(), device->getVendorID(), device->getProductID() });
    }
    static void removal(void* context, int, void*) { ++static_cast<Holder*>(context)->removals; }

    std::vector<Listed> arrived;
    int removals = 0;
};
} // namespace

TEST(WindowsHidAccess, IsThePlatformBackend)
{
    EXPECT_EQ(&HidAccess::get(), &HidAccess::platform());
    EXPECT_NE(dynamic_cast<WindowsHidAccess*>(&HidAccess::get()), nullptr);
}

TEST(WindowsHidAccess, ListsTheSystemsDevicesInTheSameOrderEachTime)
{
    WindowsHidAccess access(HidInterfaceWatch::ConfigurationManager {});
    const auto first = listOf(access);
    access.releaseDeviceList();
    // An empty list here shows that the second listing is built anew and is not the first one read
    // again.
    EXPECT_EQ(access.getFirstDevice(), nullptr);
    const auto second = listOf(access);
    access.releaseDeviceList();

    EXPECT_EQ(first, second);
    // Strictly less, so two equal paths fail as well; a list of one device or none passes without
    // a comparison.
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_LT(upperCase(first[i - 1].path), upperCase(first[i].path));
}

// Wine's own devices (a mouse, a keyboard) stand for the system's: each
// interface is one top-level collection, read from its preparsed data.
TEST(WindowsHidAccess, DescribesEachInterfaceByItsCollection)
{
    WindowsHidAccess access(HidInterfaceWatch::ConfigurationManager {});
    ASSERT_TRUE(access.buildDeviceList());
    size_t described = 0;
    for (auto device = access.getFirstDevice(); device != nullptr; device = access.getNextDevice(device), ++described)
    {
        ASSERT_EQ(device->getCollections().size(), 1u);
        EXPECT_NE(device->getCollections().front().usagePage, 0);
        EXPECT_GT(device->getCollections().front().inputReportSize, 0u);
    }
    access.releaseDeviceList();
    if (described == 0)
        GTEST_SKIP() << "no HID device here";
}

// Two interfaces of the controller, the first one's reports not the
// controller's: the second is taken, the first is left alone, and nobody
// hears of it.
TEST(WindowsHidAccess, TakesOnlyTheInterfaceWithTheControllersReports)
{
    PipeDevice other(4096, { 0xFF00, 0x01, 8, 8, false });
    PipeDevice controller;
    StandInBackend backend({ other.device, controller.device });
    HidAccess::ScopedInstall useStandIns(backend);
    CountingHandler handler;
    HidCtrl ctrl;

    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    EXPECT_EQ(ctrl.getState(), 1);
    EXPECT_FALSE(other.device->isScheduled());
    EXPECT_TRUE(controller.device->isScheduled());
    std::vector<unsigned char> report(64, 0xF0);
    EXPECT_TRUE(ctrl.setData(report.data(), 64));
    EXPECT_EQ(controller.received().size(), PipeDevice::REPORT_LENGTH);

    ctrl.finalize();
    MessageLoop::flush();
    EXPECT_EQ(handler.events, 0);
}

TEST(WindowsHidAccess, TheLinkStartsWatchesAndStopsWithoutTheController)
{
    auto& access = static_cast<WindowsHidAccess&>(HidAccess::platform());
    CountingHandler handler;
    auto* ctrl = new HidCtrl();

    ASSERT_TRUE(ctrl->initialize(&handler, 1));
    EXPECT_EQ(ctrl->getState(), 0);
    ASSERT_NE(access.getWatch(), nullptr);
    EXPECT_NE(access.getWatch()->getSource(), HidInterfaceWatch::Source::none);
    // Gives events already under way a chance to arrive, so that the zero at the end means more
    // than "not delivered yet".
    MessageLoop::runFor(50);

    ctrl->finalize();
    // Checked before the delete: it is finalize() that has to end the watch, not the destructor.
    EXPECT_EQ(access.getWatch(), nullptr);
    delete ctrl;
    EXPECT_EQ(handler.events, 0);
}

TEST(WindowsHidAccess, AnnouncedArrivalsAndRemovalsReachTheHolderWhateverThePathsCase)
{
    WindowsHidAccess access(StandInManager::functions());
    const auto listed = listOf(access);
    Holder holder;
    access.registerDeviceMatchingCallback(&Holder::arrival, &holder);

    // A device that can be held: Wine's own open for reading and writing.
    HidDeviceRef held = nullptr;
    for (auto device = access.getFirstDevice(); device != nullptr && held == nullptr;
         device = access.getNextDevice(device))
        if (access.scheduleDevice(device) == HidOpenResult::opened)
            held = device;
    // Getting past this check also proves the list has a device, which listed.front() below relies
    // on.
    if (held == nullptr)
    {
        // The skip leaves the test at once, and `holder` goes before `access` does, so the
        // callback is withdrawn first.
        access.registerDeviceMatchingCallback(nullptr, nullptr);
        GTEST_SKIP() << "no HID device here can be opened";
    }
    HidAccess::registerRemovalCallback(held, &Holder::removal, &holder);
    const std::wstring heldPath = static_cast<WindowsHidDevice*>(held)->getPath();

    // Of two arrivals and two removals, one each names an unknown path and must be dropped: one
    // arrival and one removal remain.
    StandInManager::announce(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, upperCase(listed.front().path));
    StandInManager::announce(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, L"\\\\?\\hid#no_such_device#0#{0}");
    StandInManager::announce(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, L"\\\\?\\hid#no_such_device#0#{0}");
    StandInManager::announce(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, upperCase(heldPath));
    // announce() joins its thread, so the callback has returned by now; the flush runs what it
    // left to the message loop.
    MessageLoop::flush();

    ASSERT_EQ(holder.arrived.size(), 1u);
    EXPECT_EQ(holder.arrived[0].vendor, listed.front().vendor);
    EXPECT_EQ(holder.arrived[0].product, listed.front().product);
    EXPECT_EQ(holder.removals, 1);

    access.unscheduleDevice(held);
    access.registerDeviceMatchingCallback(nullptr, nullptr);
    access.releaseDeviceList();
}
