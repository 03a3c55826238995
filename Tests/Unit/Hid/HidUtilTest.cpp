/*
 * Drives the device layer directly over emulated devices: taking a controller, rereading its last
 * input report, and refusing bad buffers or access with no device. Events reach the recording
 * handler through the message loop, so the tests wait on its counts before they go on. The
 * inherited ctrl is never initialized here, so its own handler records nothing.
 */
#include "HidTestFixture.h"

#include "HidUtil/HidUtil.h"

// HidUtil on its own, with a recording handler in HidCtrl's place.
class HidUtilTest : public HidLinkTest
{
protected:
    // Members go in reverse order, utilHandler before util, so the link is stopped while its
    // handler still exists.
    ~HidUtilTest() override { util.finalize(); }

    void startHolding()
    {
        plugAtStart(controller);
        ASSERT_TRUE(util.initialize(&utilHandler, 1));
        // initialize() succeeds even with no device; only this result shows that the controller
        // was found.
        ASSERT_TRUE(util.deviceMatching());
    }

    void deliverToUtil(const Report& report)
    {
        const size_t before = utilHandler.count("input");
        controller->sendInputReport(report);
        ASSERT_TRUE(MessageLoop::runUntil([&] { return utilHandler.count("input") > before; }));
    }

    HidUtil util;
    RecordingHandler utilHandler;
};

TEST_F(HidUtilTest, InputIsReadAgainUntilTheNextReportArrives)
{
    startHolding();
    std::vector<uint8_t> buffer(64, 0xEE);
    EXPECT_EQ(util.deviceInput(buffer.data(), 64), 0u); // nothing before the first report

    const Report first = pattern(64, 0x30);
    deliverToUtil(first);
    // Reading does not use the report up: the second pass gets bytes 0x30 to 0x37 again, not 0x38
    // onwards.
    for (int i = 0; i < 2; ++i)
    {
        std::vector<uint8_t> eight(8, 0);
        EXPECT_EQ(util.deviceInput(eight.data(), 8), 8u);
        EXPECT_EQ(eight, Report(first.begin(), first.begin() + 8));
    }

    const Report second = pattern(64, 0x90);
    deliverToUtil(second);
    EXPECT_EQ(util.deviceInput(buffer.data(), 256), 64u);
    EXPECT_EQ(buffer, second);
}

TEST_F(HidUtilTest, NullOrEmptyBuffersAreRefused)
{
    startHolding();
    deliverToUtil(pattern(64, 1));

    unsigned char byte = 0;
    EXPECT_EQ(util.deviceInput(nullptr, 64), 0u);
    EXPECT_EQ(util.deviceInput(&byte, 0), 0u);
    EXPECT_FALSE(util.deviceOutput(nullptr, 64));
    EXPECT_FALSE(util.deviceOutput(&byte, 0));
    EXPECT_EQ(controller->receivedReportCount(), 0u);
}

TEST_F(HidUtilTest, WithoutDeviceNothingIsReadSentOrDecoded)
{
    ASSERT_TRUE(util.initialize(&utilHandler, 1));
    EXPECT_FALSE(util.deviceMatching());

    std::vector<uint8_t> buffer(64, 0);
    EXPECT_EQ(util.deviceInput(buffer.data(), 64), 0u);
    EXPECT_FALSE(util.deviceOutput(buffer.data(), 64));
    EXPECT_EQ(util.deviceVersion(), 0);
}

TEST_F(HidUtilTest, RemovalNoticeWithoutContextOrSenderIsIgnored)
{
    startHolding();
    int sender = 0;
    // One pointer is null in each call; the local int merely supplies a non-null sender.
    HidUtil::Handle_IOHIDDeviceRemovalCallback(nullptr, 0, &sender);
    HidUtil::Handle_IOHIDDeviceRemovalCallback(&util, 0, nullptr);

    EXPECT_EQ(utilHandler.names(), std::vector<std::string> {});
    EXPECT_TRUE(hid.isOpen(*controller));
    EXPECT_EQ(util.deviceVersion(), 105);
}

TEST_F(HidUtilTest, LettingGoClearsTheReport)
{
    startHolding();
    deliverToUtil(pattern(64, 7));

    hid.unplug(controller);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return utilHandler.count("removal") == 1; }));
    hid.plug(controller);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return utilHandler.count("matching") == 1; }));

    std::vector<uint8_t> buffer(64, 0);
    // The controller is held again by now, so 0 means the old report was dropped, not that the
    // device is absent.
    EXPECT_EQ(util.deviceInput(buffer.data(), 64), 0u);
}
