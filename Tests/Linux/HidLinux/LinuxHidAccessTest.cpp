/*
 * Runs the Linux HID layer against the system's own /sys and /proc, then through HidCtrl, which
 * starts and stops it. The tests share the one object that HidAccess::platform() returns and read
 * the link's state from it: a descriptor watched by JUCE's event loop while the link runs, -1
 * after finalize(). What a run left behind would therefore reach the next test. The last test
 * needs no link and reads a descriptor from a temporary folder in place of sysfs.
 */
#include <gtest/gtest.h>

#include "HidCtrl/HidCtrl.h"
#include "Hid/LinuxHidAccess.h"
#include "TemporaryDirectory.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <filesystem>

// The real Linux layer on the machine it runs on.  Build machines have no HID
// devices; the real device is exercised in a virtual machine.
namespace
{
// Adds all three callbacks into one total, so zero proves that none of them ran, while any other
// value does not tell which did.
class CountingHandler : public HidHandler
{
public:
    void removalCallBack() override { ++events; }
    void matchingCallBack() override { ++events; }
    void inputCallBack() override { ++events; }
    int events = 0;
};

// The cast is unchecked; the dynamic_cast in the first test is what shows that the object has this
// type.
LinuxHidAccess& linuxAccess()
{
    return static_cast<LinuxHidAccess&>(HidAccess::platform());
}

// A directory that cannot be opened counts as 0, like an empty one, because the error code ends
// the loop before its first step. A machine without /sys/class/hidraw thus has zero nodes.
size_t countEntries(const char* directory)
{
    std::error_code error;
    size_t count = 0;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    return count;
}

// A negative descriptor is never watched, so a monitor that did not start (-1) fails the check.
bool eventLoopWatches(int fd)
{
    const auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
    return fd >= 0 && std::find(fds.begin(), fds.end(), fd) != fds.end();
}
} // namespace

TEST(LinuxHidAccess, IsThePlatformBackend)
{
    EXPECT_EQ(&HidAccess::get(), &HidAccess::platform());
    EXPECT_NE(dynamic_cast<LinuxHidAccess*>(&HidAccess::get()), nullptr);
}

TEST(LinuxHidAccess, ListsEveryHidrawNode)
{
    auto& access = linuxAccess();
    ASSERT_TRUE(access.buildDeviceList());
    size_t listed = 0;
    for (auto device = access.getFirstDevice(); device != nullptr; device = access.getNextDevice(device))
        ++listed;
    access.releaseDeviceList();
    access.registerDeviceMatchingCallback(nullptr, nullptr);

    EXPECT_EQ(listed, countEntries("/sys/class/hidraw"));
    // Once released, the list is empty even on a machine that has nodes.
    EXPECT_EQ(access.getFirstDevice(), nullptr);
}

TEST(LinuxHidAccess, LinkStartsWatchesAndStopsWithoutDevices)
{
    // /proc/self/task has one entry per thread, so an equal count after finalize() shows that no
    // thread outlives the link.
    const size_t threadsBefore = countEntries("/proc/self/task");
    CountingHandler handler;
    // On the heap so that it can be deleted before the final check, which then covers events
    // during destruction too.
    auto* ctrl = new HidCtrl();

    ASSERT_TRUE(ctrl->initialize(&handler, 1));
    if (countEntries("/sys/class/hidraw") == 0)
    {
        EXPECT_EQ(ctrl->getState(), 0);
    }

    // Arrivals are watched through the message loop, from the system's
    // source: udev's events where its daemon runs, the kernel's otherwise.
    const int fd = linuxAccess().getWatchedFd();
    EXPECT_TRUE(eventLoopWatches(fd));
    ASSERT_NE(linuxAccess().getMonitorSource(), nullptr);
    EXPECT_STREQ(linuxAccess().getMonitorSource(), UdevMonitor::isUdevDaemonRunning() ? "udev" : "kernel");

    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    ctrl->finalize();

    // Looks up the number saved earlier: getWatchedFd() gives -1 by now, which would pass whatever
    // is still registered.
    EXPECT_FALSE(eventLoopWatches(fd));
    EXPECT_EQ(linuxAccess().getWatchedFd(), -1);
    EXPECT_EQ(linuxAccess().getMonitorSource(), nullptr);
    EXPECT_EQ(countEntries("/proc/self/task"), threadsBefore);

    // Stopping a link that has already stopped must do no harm.
    ctrl->finalize();
    delete ctrl;
    EXPECT_EQ(handler.events, 0);
}

TEST(LinuxHidAccess, LinkCanStartAgainAfterItStopped)
{
    CountingHandler handler;
    // Each run has a new HidCtrl but the same access object, so state left by one run would show
    // in the next.
    for (int run = 0; run < 3; ++run)
    {
        HidCtrl ctrl;
        ASSERT_TRUE(ctrl.initialize(&handler, 1));
        EXPECT_TRUE(eventLoopWatches(linuxAccess().getWatchedFd()));
        ctrl.finalize();
        EXPECT_EQ(linuxAccess().getWatchedFd(), -1);
    }
}

TEST(LinuxHidAccess, WakingTheMonitorWithNothingPendingReturnsAtOnce)
{
    CountingHandler handler;
    HidCtrl ctrl;
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    const int fd = linuxAccess().getWatchedFd();
    // Without a registered callback the call below would prove nothing.
    ASSERT_TRUE(eventLoopWatches(fd));

    // As the event loop calls it when the descriptor is readable: a read that
    // waited would freeze the message thread (and this test).
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
    EXPECT_EQ(handler.events, 0);
    ctrl.finalize();
}

TEST(LinuxHidAccess, NothingToSendTo)
{
    CountingHandler handler;
    HidCtrl ctrl;
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    // With a controller connected, the report below could really be sent.
    if (ctrl.getState() != 0)
        GTEST_SKIP() << "a controller is connected";

    unsigned char report[64] = {};
    EXPECT_FALSE(ctrl.setData(report, 64));
    // Below HidCtrl, a null device must give an error result as well.
    EXPECT_EQ(linuxAccess().setReport(nullptr, HidReportType::output, 0, report, 64, {}), HID_RESULT_ERROR);
    ctrl.finalize();
}

// What a node offers is read from its report descriptor in sysfs, which the
// node's rights do not guard.
TEST(LinuxHidDevice, ReadsANodesCollectionsFromSysfs)
{
    const auto sysfs = TemporaryDirectory::create("kvq-sysfs");
    // The controller's collection, then a keyboard's (numbered reports).
    const unsigned char descriptor[] = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x91, 0x02, 0xC0,
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x02, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0xC0,
    };
    const auto node = sysfs.getChildFile("hidraw12/device/report_descriptor");
    ASSERT_TRUE(node.getParentDirectory().createDirectory());
    ASSERT_TRUE(node.replaceWithData(descriptor, sizeof(descriptor)));
    const auto root = sysfs.getFullPathName().toStdString();

    const std::vector<HidCollection> expected { { 0xFF00, 0x01, 64, 64, true }, { 0x01, 0x06, 8, 0, true } };
    EXPECT_EQ(LinuxHidDevice::readCollections("/dev/hidraw12", root), expected);
    // "hidraw1" is the beginning of "hidraw12", so a lookup by prefix would wrongly find the other
    // node's collections.
    EXPECT_EQ(LinuxHidDevice::readCollections("/dev/hidraw1", root), std::vector<HidCollection> {});
    // A path without a node name gives an empty list too.
    EXPECT_EQ(LinuxHidDevice::readCollections("/dev/", root), std::vector<HidCollection> {});
    sysfs.deleteRecursively();
}
