#include "HidTestFixture.h"

#include <functional>
#include <memory>
#include <thread>

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Finding the controller

// The arrival of a device present at start may still be on its way when the
// link starts (true) or long delivered (false); either way no event.
class PresentAtStart : public HidLinkTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PresentAtStart, IsHeldWithoutAnyEvent)
{
    hid.plug(controller);
    if (!GetParam())
        MessageLoop::flush();

    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    EXPECT_EQ(ctrl.getState(), 1);
    EXPECT_EQ(ctrl.getVersion(), 105);
    EXPECT_EQ(ctrl.getLength(), 0);
    EXPECT_TRUE(hid.isOpen(*controller));

    MessageLoop::flush();
    EXPECT_EQ(handler.names(), Names {});
    EXPECT_EQ(ctrl.getState(), 1);
}

INSTANTIATE_TEST_SUITE_P(HidCtrl, PresentAtStart, ::testing::Bool());

TEST_F(HidLinkTest, ControllerPluggedInLaterGivesOneMatchingEventWithItsVersion)
{
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    EXPECT_EQ(ctrl.getState(), 0);
    EXPECT_EQ(ctrl.getVersion(), 0);

    hid.plug(controller);
    MessageLoop::flush();

    ASSERT_EQ(handler.names(), Names { "matching" });
    EXPECT_TRUE(handler.events[0].onMessageThread);
    // The snapshot is up to date before the owner hears of the event.
    EXPECT_EQ(handler.events[0].state, 1);
    EXPECT_EQ(handler.events[0].version, 105);
    EXPECT_EQ(ctrl.getLength(), 0);
}

TEST_F(HidLinkTest, TypeIndexZeroNeverTakesTheController)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 0));
    EXPECT_EQ(ctrl.getState(), 0);

    hid.unplug(controller);
    hid.plug(controller);
    MessageLoop::flush();

    EXPECT_EQ(handler.names(), Names {});
    EXPECT_EQ(ctrl.getState(), 0);
    EXPECT_FALSE(hid.isOpen(*controller));
}

struct DeviceIdentity
{
    int32_t vendorID;
    int32_t productID;
    int type;
    std::vector<HidCollection> collections { EmulatedDevice::CONTROLLER_INTERFACE };
};

void PrintTo(const DeviceIdentity& identity, std::ostream* out)
{
    *out << std::hex << identity.vendorID << ":" << identity.productID << " type " << identity.type;
    for (const auto& c : identity.collections)
        *out << " [" << c.usagePage << "/" << c.usage << " " << std::dec << c.inputReportSize << "/"
             << c.outputReportSize << (c.numberedReports ? " numbered" : "") << std::hex << "]";
}

class NeverTaken : public HidLinkTest, public ::testing::WithParamInterface<DeviceIdentity>
{
};

// Silently: one that this user may not open is not "the controller" either.
TEST_P(NeverTaken, AtStartOrOnArrival)
{
    const auto identity = GetParam();
    auto atStart = std::make_shared<EmulatedDevice>(identity.vendorID, identity.productID, 0x0105);
    auto later = std::make_shared<EmulatedDevice>(identity.vendorID, identity.productID, 0x0105);
    atStart->setCollections(identity.collections);
    later->setCollections(identity.collections);
    later->setOpenable(false);
    plugAtStart(atStart);

    ASSERT_TRUE(ctrl.initialize(&handler, identity.type));
    hid.plug(later);
    MessageLoop::flush();

    EXPECT_EQ(ctrl.getState(), 0);
    EXPECT_EQ(handler.names(), Names {});
    EXPECT_FALSE(ctrl.isAccessDenied());
    EXPECT_FALSE(hid.isOpen(*atStart));
    EXPECT_FALSE(hid.isOpen(*later));
}

INSTANTIATE_TEST_SUITE_P(
    HidCtrl, NeverTaken,
    ::testing::Values(DeviceIdentity { 0xBF19, 5, 1 },  // the vendor's other product
                      DeviceIdentity { 0x046D, 4, 1 },  // another vendor's product 4
                      DeviceIdentity { 0xBF19, 0, 1 },  // product 0
                      DeviceIdentity { 0xBF19, 4, 2 },  // a type index out of the table
                      DeviceIdentity { 0xBF19, 4, -1 },
                      // Another interface of the controller's vendor and product:
                      DeviceIdentity { 0xBF19, 4, 1, { { 0x01, 0x06, 8, 1, false } } },     // a keyboard
                      DeviceIdentity { 0xBF19, 4, 1, { { 0xFF00, 0x01, 8, 8, false } } },   // 8-byte reports
                      DeviceIdentity { 0xBF19, 4, 1, { { 0xFF00, 0x01, 64, 32, false } } }, // a shorter output
                      DeviceIdentity { 0xBF19, 4, 1, { { 0xFF00, 0x01, 64, 64, true } } },  // numbered reports
                      DeviceIdentity { 0xBF19, 4, 1, { { 0xFEFF, 0x01, 64, 64, false } } }, // not a vendor page
                      DeviceIdentity { 0xBF19, 4, 1, {} }));                                // nothing known

// The controller's own interface listed after another one of it, as Windows
// lists a device's collections (and Linux the nodes of its USB
// interfaces): the controller's is taken, on arrival too, and the other is
// never opened.
TEST_F(HidLinkTest, OnlyTheControllersOwnInterfaceIsTaken)
{
    auto other = std::make_shared<EmulatedDevice>(0xBF19, 4, 0x0105);
    other->setCollections({ { 0xFF00, 0x01, 8, 8, false }, { 0x01, 0x06, 8, 1, false } });
    plugAtStart(other);
    plugAtStart(controller);

    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    EXPECT_EQ(ctrl.getState(), 1);
    EXPECT_TRUE(hid.isOpen(*controller));
    EXPECT_FALSE(hid.isOpen(*other));

    hid.unplug(controller);
    hid.unplug(other);
    hid.plug(other);
    hid.plug(controller);
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), (Names { "removal", "matching" }));
    EXPECT_TRUE(hid.isOpen(*controller));
    EXPECT_FALSE(hid.isOpen(*other));
}

TEST_F(HidLinkTest, ADeviceThatCannotBeOpenedIsNotTaken)
{
    auto locked = std::make_shared<EmulatedController>();
    locked->setOpenable(false);
    plugAtStart(locked);

    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    EXPECT_EQ(ctrl.getState(), 0);

    hid.plug(controller);
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), Names { "matching" });
    EXPECT_TRUE(hid.isOpen(*controller));
}

TEST_F(HidLinkTest, SecondControllerIsIgnoredUntilItArrivesAgain)
{
    auto second = std::make_shared<EmulatedController>(4, 0x0200);
    plugAtStart(controller);
    plugAtStart(second);

    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    EXPECT_EQ(ctrl.getVersion(), 105); // the first in the list

    auto third = std::make_shared<EmulatedController>(4, 0x0300);
    hid.plug(third); // arrives while one is held
    hid.unplug(controller);
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), Names { "removal" });
    EXPECT_EQ(ctrl.getState(), 0);
    EXPECT_FALSE(hid.isOpen(*second));
    EXPECT_FALSE(hid.isOpen(*third));

    hid.unplug(second);
    hid.plug(second);
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), (Names { "removal", "matching" }));
    EXPECT_EQ(ctrl.getVersion(), 200);
}

// ---------------------------------------------------------------------------
// Removal and return

TEST_F(HidLinkTest, UnplugAndReplugGiveOneRemovalThenOneMatching)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    ASSERT_TRUE(ctrl.setData(pattern(64, 0).data(), 64));
    ASSERT_EQ(ctrl.getState(), 2);
    // The controller answers (it rejects the report); then a report of its own.
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.count("input") == 1; }));
    ASSERT_NO_FATAL_FAILURE(deliver(pattern(64, 1)));
    handler.events.clear();

    hid.unplug(controller);
    MessageLoop::flush();
    ASSERT_EQ(handler.names(), Names { "removal" });
    EXPECT_EQ(handler.events[0].state, 0);
    EXPECT_EQ(ctrl.getVersion(), 0);
    EXPECT_EQ(ctrl.getLength(), 0);
    EXPECT_EQ(snapshot(), std::vector<uint8_t>(HidCtrl::DATA_SIZE, 0));
    EXPECT_FALSE(ctrl.setData(pattern(64, 0).data(), 64));

    hid.plug(controller);
    MessageLoop::flush();
    ASSERT_EQ(handler.names(), (Names { "removal", "matching" }));
    EXPECT_EQ(handler.events[1].state, 1); // a new device starts in state 1
    EXPECT_EQ(handler.events[1].version, 105);
    EXPECT_EQ(ctrl.getLength(), 0);
}

TEST_F(HidLinkTest, PlugAndUnplugFromAnotherThreadArriveInOrderOnTheMessageThread)
{
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    std::thread bus([this] {
        for (int i = 0; i < 20; ++i)
        {
            hid.plug(controller);
            hid.unplug(controller);
        }
        hid.plug(controller);
    });
    // Deliver while the other thread plugs and unplugs.
    MessageLoop::runFor(5);
    bus.join();
    MessageLoop::flush();

    // A quick unplug may beat the arrival (then neither event is given), but
    // the events always alternate and end with the controller held.
    ASSERT_FALSE(handler.events.empty());
    for (size_t i = 0; i < handler.events.size(); ++i)
    {
        EXPECT_EQ(handler.events[i].name, i % 2 == 0 ? "matching" : "removal") << i;
        EXPECT_TRUE(handler.events[i].onMessageThread);
    }
    EXPECT_EQ(handler.events.back().name, "matching");
    EXPECT_EQ(ctrl.getState(), 1);
}

// ---------------------------------------------------------------------------
// Input reports

TEST_F(HidLinkTest, ShortReportAfterLongOneKeepsTheOlderTail)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    const Report longReport = pattern(64, 0x40);
    ASSERT_NO_FATAL_FAILURE(deliver(longReport));
    EXPECT_EQ(ctrl.getLength(), 64);
    EXPECT_EQ(handler.events.back().data, longReport);

    const Report shortReport = pattern(8, 0xA0);
    ASSERT_NO_FATAL_FAILURE(deliver(shortReport));
    EXPECT_EQ(ctrl.getLength(), 8);
    std::vector<uint8_t> expected(shortReport);
    expected.insert(expected.end(), longReport.begin() + 8, longReport.end());
    expected.resize(HidCtrl::DATA_SIZE, 0);
    EXPECT_EQ(snapshot(), expected);
}

TEST_F(HidLinkTest, LongReportAfterShortOneReplacesAll64Bytes)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    ASSERT_NO_FATAL_FAILURE(deliver(pattern(8, 0xA0)));
    const Report longReport = pattern(64, 0x40);
    ASSERT_NO_FATAL_FAILURE(deliver(longReport));

    EXPECT_EQ(ctrl.getLength(), 64);
    std::vector<uint8_t> expected(longReport);
    expected.resize(HidCtrl::DATA_SIZE, 0);
    EXPECT_EQ(snapshot(), expected);
}

TEST_F(HidLinkTest, ReportLongerThan64BytesIsCutTo64)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    const Report tooLong = pattern(100, 0x10);
    ASSERT_NO_FATAL_FAILURE(deliver(tooLong));

    EXPECT_EQ(ctrl.getLength(), 64);
    EXPECT_EQ(handler.events.back().data, Report(tooLong.begin(), tooLong.begin() + 64));
    EXPECT_EQ(snapshot()[64], 0);
}

TEST_F(HidLinkTest, BurstOfReportsArrivesWholeAndInOrder)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    controller->sendBurst(50);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.count("input") == 50; }));
    for (size_t i = 0; i < handler.events.size(); ++i)
        EXPECT_EQ(handler.events[i].data[1], i);
}

// ---------------------------------------------------------------------------
// Output reports

struct SendCase
{
    const char* name;
    bool held;
    bool deviceRefuses;
    bool sent;
    int stateAfter;
};

class SetData : public HidLinkTest, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(SetData, ResultAndState)
{
    const auto param = GetParam();
    controller->setRejectWrites(param.deviceRefuses);
    if (param.held)
        plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    Report report = pattern(64, 0xF0);
    EXPECT_EQ(ctrl.setData(report.data(), 64), param.sent);
    EXPECT_EQ(ctrl.getState(), param.stateAfter);
    EXPECT_EQ(controller->receivedReports(), param.sent ? std::vector<Report> { report } : std::vector<Report> {});
}

INSTANTIATE_TEST_SUITE_P(HidCtrl, SetData,
                         ::testing::Values(SendCase { "NoDevice", false, false, false, 0 },
                                           SendCase { "Held", true, false, true, 2 },
                                           SendCase { "DeviceRefuses", true, true, false, 2 }),
                         [](const auto& info) { return std::string(info.param.name); });

// A worker sends while the message thread lets the device go, again and
// again: no report may reach a device that has been let go, and every report
// that was accepted must have arrived.  (Run under ThreadSanitizer too.)
TEST_F(HidLinkTest, WorkerSendsWhileTheDeviceIsLetGo)
{
    // A device that only listens, so that no replies crowd the message thread.
    auto device = std::make_shared<EmulatedDevice>(0xBF19, 4, 0x0105);
    plugAtStart(device);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    std::atomic<int> attempts { 0 };
    std::thread worker;
    const auto joinWorker = [&] {
        stop = true;
        if (worker.joinable())
            worker.join();
    };
    const std::unique_ptr<void, std::function<void(void*)>> joinOnExit(&worker, [&](void*) { joinWorker(); });
    worker = std::thread([&] {
        Report report = pattern(64, 0xF3);
        while (!stop)
        {
            if (ctrl.setData(report.data(), 64))
                ++sent;
            ++attempts;
        }
    });

    for (size_t cycle = 1; cycle <= 20; ++cycle)
    {
        const int sentBefore = sent;
        ASSERT_TRUE(MessageLoop::runUntil([&] { return sent > sentBefore + 10; }));
        hid.unplug(device);
        ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.count("removal") == cycle; }));

        // Let go: nothing reaches the device any more.
        const size_t receivedWhileGone = device->receivedReportCount();
        const int attemptsWhileGone = attempts;
        ASSERT_TRUE(MessageLoop::runUntil([&] { return attempts > attemptsWhileGone + 10; }));
        EXPECT_EQ(device->receivedReportCount(), receivedWhileGone);

        hid.plug(device);
        ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.count("matching") == cycle; }));
    }
    // A report sent to the device as it is held now, whose answer it awaits
    // (the worker may not have had its turn yet on a busy machine).
    const int sentBeforeTheEnd = sent;
    ASSERT_TRUE(MessageLoop::runUntil([&] { return sent > sentBeforeTheEnd; }));
    joinWorker();

    EXPECT_EQ(device->receivedReportCount(), static_cast<size_t>(sent.load()));
    EXPECT_EQ(ctrl.getState(), 2);
}

// ---------------------------------------------------------------------------
// Life cycle

TEST_F(HidLinkTest, NothingArrivesAfterFinalizeNotEvenAReportOnItsWay)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    controller->sendInputReport(pattern(64, 1)); // queued, not yet delivered
    ctrl.finalize();
    EXPECT_FALSE(hid.isOpen(*controller));

    hid.unplug(controller);
    hid.plug(controller);
    controller->sendInputReport(pattern(64, 2));
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), Names {});

    ctrl.finalize(); // a second time: no effect
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), Names {});
    // The snapshot is left as it was.
    EXPECT_EQ(ctrl.getState(), 1);
    EXPECT_EQ(ctrl.getVersion(), 105);
}

TEST_F(HidLinkTest, ReportFromBeforeLettingGoIsDroppedWhenTheDeviceIsTakenAgain)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    controller->sendInputReport(pattern(64, 1)); // on its way while the link stops
    ctrl.finalize();

    // The same device, still plugged, is taken again from the device list.
    HidCtrl next;
    RecordingHandler nextHandler(&next);
    ASSERT_TRUE(next.initialize(&nextHandler, 1));
    MessageLoop::flush();
    EXPECT_EQ(nextHandler.names(), Names {});
    EXPECT_EQ(next.getLength(), 0);

    controller->sendInputReport(pattern(64, 2));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return nextHandler.count("input") == 1; }));
    EXPECT_EQ(nextHandler.events[0].data, pattern(64, 2));
    next.finalize();
}

TEST_F(HidLinkTest, SecondLinkIsRefusedAndLeavesTheFirstWorking)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    HidCtrl second;
    RecordingHandler secondHandler;
    EXPECT_FALSE(second.initialize(&secondHandler, 1));
    EXPECT_EQ(second.getState(), 0);
    EXPECT_FALSE(second.setData(pattern(64, 0).data(), 64));
    second.finalize();

    hid.unplug(controller);
    hid.plug(controller);
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), (Names { "removal", "matching" }));
    EXPECT_EQ(secondHandler.names(), Names {});

    // Once the first has gone, a new one may start.
    ctrl.finalize();
    HidCtrl third;
    EXPECT_TRUE(third.initialize(&secondHandler, 1));
    EXPECT_EQ(third.getState(), 1);
    third.finalize();
}

// ---------------------------------------------------------------------------
// Version decoding

struct VersionCase
{
    int32_t versionNumber;
    int decoded;
};

class Version : public HidLinkTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(Version, IsDecodedFromItsBcdReleaseNumber)
{
    plugAtStart(std::make_shared<EmulatedController>(4, GetParam().versionNumber));
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    EXPECT_EQ(ctrl.getVersion(), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(HidCtrl, Version,
                         ::testing::Values(VersionCase { 0x0105, 105 }, VersionCase { 0x1234, 1234 },
                                           VersionCase { 0x01A0, 200 }, // a nibble above 9 is taken as it is
                                           VersionCase { 0x9999, 9999 },
                                           VersionCase { 0, 0 })); // no release number
