/*
 * Tests how a report sent to the controller is matched with its answer, first on a bare
 * HidReplySlot and then through HidCtrl::exchange, including each way a wait can end without one.
 * Further tests cover a controller that may not be opened and input reports held back in batches.
 * Plugging, unplugging and changes of access reach the link through the message loop, so tests
 * flush it before they look at the handler's events. Waits that should end early get a time-out of
 * a minute, so that a missed wake-up cannot pass for success.
 */
#include "HidTestFixture.h"

#include "Platform/HidReplySlot.h"

#include <thread>

// The request-and-answer road that the transfer worker takes: HidCtrl's
// exchange over the emulated controller, and the reply slot beneath it.

namespace
{
using Fault = EmulatedController::Fault;
using Slot = HidReplySlot;

// Only the first byte, the command, is set; the rest of the 64-byte report stays zero.
const std::vector<uint8_t> startReport = [] {
    std::vector<uint8_t> report(64, 0);
    report[0] = EmulatedController::Command::start;
    return report;
}();

// Shared by the tests that do not stop anything, so it must stay false: setting it would end waits
// in later tests of the same process. A test that stops uses a flag of its own.
std::atomic<bool> notStopped { false };
} // namespace

//==============================================================================
// The reply slot

TEST(HidReplySlot, TakesTheFirstReportAfterArmingAndNothingElse)
{
    Slot slot;
    slot.open();
    const uint8_t stray[] = { 0xF9, 1 }, answer[] = { 0xF8, 2 }, late[] = { 0xFE, 3 };
    std::vector<uint8_t> reply;

    slot.offer(stray, sizeof(stray)); // before the write: no answer to it
    slot.arm();
    slot.offer(answer, sizeof(answer));
    slot.offer(late, sizeof(late));   // after the answer: no answer either
    ASSERT_EQ(slot.wait(reply, 1000, notStopped), Slot::Outcome::reply);
    EXPECT_EQ(reply, (std::vector<uint8_t> { 0xF8, 2 }));

    // Arming again must not bring back the late report: with nothing new offered, the wait runs
    // out.
    slot.arm();
    EXPECT_EQ(slot.wait(reply, 10, notStopped), Slot::Outcome::timedOut);
}

TEST(HidReplySlot, WaitEndsWhenTheDeviceGoesOrTheSenderStops)
{
    Slot slot;
    slot.open();
    std::vector<uint8_t> reply;

    slot.arm();
    // The slot may be closed before the wait begins or during it; either order has to give the
    // same outcome.
    auto closer = std::thread([&] { slot.close(); });
    EXPECT_EQ(slot.wait(reply, 60000, notStopped), Slot::Outcome::closed);
    closer.join();
    // Arming does not reopen a closed slot; only open() does.
    slot.arm();
    EXPECT_EQ(slot.wait(reply, 60000, notStopped), Slot::Outcome::closed) << "a closed slot ends every wait";

    slot.open();
    slot.arm();
    std::atomic<bool> stop { false };
    auto stopper = std::thread([&] {
        // The flag is set before the wake-up, so that a wait that wakes finds the reason to end.
        // The other way round it could see false and go on sleeping.
        stop = true;
        slot.interrupt();
    });
    EXPECT_EQ(slot.wait(reply, 60000, stop), Slot::Outcome::interrupted);
    stopper.join();
}

//==============================================================================
// HidCtrl's exchange

TEST_F(HidLinkTest, ExchangeTakesTheAnswerToItsOwnReport)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));

    // Three reports that look like answers but come before anything was asked. If one were taken,
    // the reply would begin with finishDone instead of startOk.
    controller->sendBurst(3, EmulatedController::Reply::finishDone); // before the request
    const auto exchange = ctrl.exchange(startReport.data(), 64, 1000, ctrl.getGeneration(), notStopped);

    ASSERT_EQ(exchange.result, HidExchange::answered);
    ASSERT_GE(exchange.reply.size(), 1u);
    EXPECT_EQ(exchange.reply[0], EmulatedController::Reply::startOk);
    // State 1 means a controller is held; sending a report to it moves the state to 2.
    EXPECT_EQ(ctrl.getState(), 2);
}

TEST_F(HidLinkTest, ExchangeEndsAtOnceWhenNothingCanAnswer)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    const auto generation = ctrl.getGeneration();

    controller->refuseWrite(0);
    EXPECT_EQ(ctrl.exchange(startReport.data(), 64, 60000, generation, notStopped).result, HidExchange::sendFailed);
    // The generation names the device the caller means. One that does not match is refused before
    // anything is written, although a controller is held.
    EXPECT_EQ(ctrl.exchange(startReport.data(), 64, 60000, generation + 1, notStopped).result, HidExchange::noDevice);
    EXPECT_EQ(controller->receivedReportCount(), 0u) << "nothing to a device the caller did not name";

    // The fault is counted by received reports, so index 0 is still the next one. The controller
    // accepts the report and then goes, which has to end the wait at once.
    controller->injectFault(0, Fault::unplug()); // refused writes are not recorded
    EXPECT_EQ(ctrl.exchange(startReport.data(), 64, 60000, generation, notStopped).result, HidExchange::deviceGone);

    controller = std::make_shared<EmulatedController>();
    hid.plug(controller);
    // Delivers both the removal and the arrival, so that the link holds the new controller when
    // the old generation is tried.
    MessageLoop::flush();
    ASSERT_EQ(ctrl.getState(), 1);
    EXPECT_EQ(ctrl.exchange(startReport.data(), 64, 60000, generation, notStopped).result, HidExchange::noDevice)
        << "a controller that arrived after the removal is another one";
    // Counts for the new controller, since the variable was reassigned above.
    EXPECT_EQ(controller->receivedReportCount(), 0u);
}

TEST_F(HidLinkTest, ExchangeWaitsForASilentDeviceUntilTimedOutOrStopped)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    // One silent answer for each of the two exchanges below: report 0 runs into the time-out,
    // report 1 is stopped.
    controller->injectFault(0, Fault::silence());
    controller->injectFault(1, Fault::silence());

    EXPECT_EQ(ctrl.exchange(startReport.data(), 64, 20, ctrl.getGeneration(), notStopped).result,
              HidExchange::timedOut);

    std::atomic<bool> stop { false };
    auto stopper = std::thread([&] {
        // Holds the stop back until the second report has arrived, so that it falls into the wait
        // for the answer and not before the sending.
        while (controller->receivedReportCount() < 2)
            std::this_thread::yield();
        stop = true;
        ctrl.interruptExchange();
    });
    EXPECT_EQ(ctrl.exchange(startReport.data(), 64, 60000, ctrl.getGeneration(), stop).result, HidExchange::stopped);
    stopper.join();
}

//==============================================================================
// A controller this user may not open

TEST_F(HidLinkTest, ControllerWithoutAccessIsReportedAndTakenOnceAllowed)
{
    // Set before plugging in, so that the link meets a controller without access as early as in
    // initialize.
    controller->setOpenable(false);
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    EXPECT_EQ(ctrl.getState(), 0);
    EXPECT_TRUE(ctrl.isAccessDenied());
    EXPECT_TRUE(handler.events.empty()) << "nothing is forwarded during initialisation";

    controller->setOpenable(true);
    MessageLoop::flush();
    // Gaining access gives the matching event alone, without an access event beside it.
    EXPECT_EQ(handler.names(), (std::vector<std::string> { "matching" }));
    EXPECT_EQ(ctrl.getState(), 1);
    EXPECT_EQ(ctrl.getVersion(), 105);
    EXPECT_FALSE(ctrl.isAccessDenied());
}

TEST_F(HidLinkTest, AccessEventsFollowAControllerWithoutAccess)
{
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    controller->setOpenable(false);
    hid.plug(controller);
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), (std::vector<std::string> { "access" }));
    EXPECT_TRUE(ctrl.isAccessDenied());

    hid.unplug(controller);
    MessageLoop::flush();
    // The second access event tells that the denial is over. There is no removal, because the
    // controller was never held.
    EXPECT_EQ(handler.names(), (std::vector<std::string> { "access", "access" }));
    EXPECT_FALSE(ctrl.isAccessDenied());
}

// Announced again when its access changed, but gone before it could be
// opened: it is no longer reported.
TEST_F(HidLinkTest, AControllerWithoutAccessThatFailsToOpenIsForgotten)
{
    controller->setOpenable(false);
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    ASSERT_TRUE(ctrl.isAccessDenied());

    // Set before access is granted, as granting it makes the link try to open the controller, and
    // that attempt has to fail.
    controller->setOpeningFails(true);
    controller->setOpenable(true);
    MessageLoop::flush();
    EXPECT_FALSE(ctrl.isAccessDenied());
    EXPECT_EQ(handler.names(), (std::vector<std::string> { "access" }));
    EXPECT_EQ(ctrl.getState(), 0);
}

// Another controller that can be opened is taken; the one without access is
// no longer watched.
TEST_F(HidLinkTest, AnOpenableControllerReplacesTheOneWithoutAccess)
{
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    controller->setOpenable(false);
    hid.plug(controller);
    auto second = std::make_shared<EmulatedController>();
    // Both arrivals are still waiting when the loop is flushed, so the denial is reported first
    // and the second controller taken after it. Taking it clears the denial without another access
    // event.
    hid.plug(second);
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), (std::vector<std::string> { "access", "matching" }));
    EXPECT_FALSE(ctrl.isAccessDenied());
    EXPECT_TRUE(hid.isOpen(*second));

    // Neither the new access nor the unplugging of the first controller may cause an event or
    // disturb the one now held.
    controller->setOpenable(true);
    hid.unplug(controller);
    MessageLoop::flush();
    EXPECT_EQ(handler.names(), (std::vector<std::string> { "access", "matching" }));
    EXPECT_TRUE(hid.isOpen(*second));
}

//==============================================================================
// Input reports in batches, as during a transfer

// The owner still gets every report, in order, but only when the batch is
// delivered; a removal delivers the waiting ones before it.
TEST_F(HidLinkTest, BatchedInputArrivesWholeAndInOrderWhenDelivered)
{
    plugAtStart(controller);
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    ctrl.setInputBatching(true);

    controller->sendBurst(3, 0x11);
    // The flush brings the reports as far as the link, which keeps them; the handler sees none
    // until delivery is asked for.
    MessageLoop::flush();
    EXPECT_EQ(handler.count("input"), 0u);
    ctrl.deliverBatchedInput();
    ASSERT_EQ(handler.count("input"), 3u);
    // Byte 1 carries the report's number within its burst, which shows the order. Events can be
    // indexed from 0 because a controller present at the start gives no matching event.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(handler.events[i].data[1], i);

    controller->sendBurst(2, 0x22);
    hid.unplug(controller);
    MessageLoop::flush();
    // The three inputs delivered earlier, then the two that were still waiting, and only then the
    // removal.
    EXPECT_EQ(handler.names(), (std::vector<std::string> { "input", "input", "input", "input", "input", "removal" }));
}

// Batching stays on for a controller taken meanwhile; switched off, it
// delivers what waits and each report comes on its own again.
TEST_F(HidLinkTest, BatchingFollowsANewControllerAndEndsWithADelivery)
{
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    ctrl.setInputBatching(true);
    hid.plug(controller);
    MessageLoop::flush();

    controller->sendBurst(2, 0x33);
    MessageLoop::flush();
    // Only input is held back; the matching event passes at once.
    EXPECT_EQ(handler.names(), (std::vector<std::string> { "matching" }));
    // The waiting reports are delivered within this call, so the count is right without a flush.
    ctrl.setInputBatching(false);
    EXPECT_EQ(handler.count("input"), 2u);

    // A failed ASSERT inside a helper leaves only the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(deliver(pattern(64, 1)));
    EXPECT_EQ(handler.count("input"), 3u);
}
