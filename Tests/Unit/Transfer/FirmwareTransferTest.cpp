#include <gtest/gtest.h>

#include "FirmwareTransfer/FirmwareTransfer.h"
#include "HidCtrl/HidCtrl.h"

#include "MessageLoop.h"
#include "TemporaryDirectory.h"
#include "UpdaterHarness.h"

#include <functional>
#include <optional>
#include <thread>

// The transfer protocol by itself: FirmwareTransfer over HidCtrl and the
// emulated controller, run on the test's own thread.  No component and no
// message loop take part: the replies come straight from the device side.

namespace
{
using Fault = EmulatedController::Fault;
using Report = EmulatedDevice::Report;

// Gives HidCtrl::initialize() the handler it takes. The callbacks do nothing because these tests
// judge a transfer by its result and by the controller's record.
class NoHandler : public HidHandler
{
public:
    void removalCallBack() override {}
    void matchingCallBack() override {}
    void inputCallBack() override {}
};

// Three flagged segments: 130 bytes (three data reports), 0 bytes, 62 bytes.
// Report indices: 0 start, 1 segment 1, 2-4 its data, 5 segment 2,
// 6 segment 3, 7 its data, 8 finish.
Firmware smallFirmware()
{
    auto firmware = Firmware::withLengths({ 130, 0, 62, 0, 0, 0, 0, 0 });
    // Clears the flag of segments 4 to 8, which therefore add no report at all. Segment 2 is just
    // as empty but stays flagged, so it still gets its segment report (index 5).
    for (int k = 3; k < Firmware::SEGMENT_COUNT; ++k)
        firmware.write[(size_t) k] = false;
    return firmware;
}

// A controller that lets the test act as the report of one index arrives,
// on the thread that sent it: here the test's own, inside the transfer.
class InterruptingController : public ProbedController
{
public:
    void interruptAt(size_t reportIndex, std::function<void()> action)
    {
        m_index = reportIndex;
        m_action = std::move(action);
    }

protected:
    void onOutputReport(const Report& report, size_t index) override
    {
        if (index == m_index && m_action)
            m_action();
        ProbedController::onOutputReport(report, index);
    }

private:
    size_t m_index = 0;
    std::function<void()> m_action;
};

class FirmwareTransferTest : public ::testing::Test
{
public:
    // The file has to exist before make(), since image() checks it there, and the controller is
    // plugged in before ctrl is initialized.
    FirmwareTransferTest()
    {
        firmware.builder().writeTo(file);
        hid.plug(controller);
        MessageLoop::flush();
        ctrl.initialize(&handler, 1);
    }

    ~FirmwareTransferTest() override
    {
        if (helper.joinable())
            helper.join();
        ctrl.finalize();
        MessageLoop::flush();
        directory.deleteRecursively();
    }

    // Checks the file as it is at the time of the call: check() returns the total size and fills
    // in version, segments and identity through its pointers.
    FirmwareTransfer::Image image() const
    {
        FirmwareTransfer::Image result;
        result.file = file;
        result.totalSize = UpdateFile::check(file, UpdateFile::MODEL_ID, &result.version, result.segments,
                                             &result.identity);
        return result;
    }

    // Takes timing and the file as they are now, so a test changes timing before calling this. The
    // transfer works with the fixture's own ctrl and progress, which must outlive it.
    FirmwareTransfer make()
    {
        return FirmwareTransfer(ctrl, image(), timing, progress);
    }

    // Does `action` on a thread of its own once the controller holds a write
    // it does not take.
    void whenAWriteIsHeld(std::function<void()> action)
    {
        helper = std::thread([this, action] {
            while (controller->heldWriteBounds().empty())
                std::this_thread::yield();
            action();
        });
    }

    Firmware firmware = smallFirmware();
    juce::File directory = TemporaryDirectory::create("kvq-transfer");
    juce::File file = directory.getChildFile(UpdateFile::UPDATE_FILE_NAME);
    EmulatedHid hid;
    HidAccess::ScopedInstall useEmulatedDevices { hid };
    std::shared_ptr<InterruptingController> controller = std::make_shared<InterruptingController>();
    NoHandler handler;
    HidCtrl ctrl;
    FirmwareTransfer::Timing timing { 5000, 5000, 1, 5000 };
    std::atomic<double> progress { 0.0 };
    std::thread helper;
    std::optional<FirmwareTransfer> transfer;
};

// The first count reports of a full conversation, then a finish report if asked. With 4 and true:
// start, segment 1, two data reports, finish.
std::vector<Report> firstReports(const Firmware& firmware, size_t count, bool finish)
{
    auto reports = Conversation::firstReports(Conversation::whole(firmware), count);
    if (finish)
        reports.push_back(Conversation::finish());
    return reports;
}
} // namespace

TEST_F(FirmwareTransferTest, RunsTheWholeConversationWithoutTheMessageThread)
{
    auto transfer = make();
    EXPECT_TRUE(transfer.run(ctrl.getGeneration()));
    EXPECT_EQ(controller->receivedReports(), Conversation::whole(firmware));
    EXPECT_TRUE(controller->checkFirmware().ok());
    EXPECT_EQ(transfer.failureDescription(), "");
    EXPECT_EQ(progress.load(), 1.0);
}

//==============================================================================
// What a failed transfer says: one line with the step, what happened and how
// much the controller had confirmed.

struct Failure
{
    // Becomes part of the test's name, so it may hold only letters and digits and must be unique
    // within the suite.
    const char* name;
    std::function<void(FirmwareTransferTest&, EmulatedController&)> arrange;
    // The text after "the update failed at ", compared to the last character.
    std::string description;
    // Runs between make() and run(), when the file has already been checked. Empty for most cases,
    // so it is tested before the call: calling an empty std::function throws.
    std::function<void(const juce::File&)> changeFileAfterStartUp = nullptr;
};

// GoogleTest finds this by argument type and prints the name in place of the object's raw bytes.
void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << failure.name;
}

// Adds only the parameter interface, because the fixture is already a ::testing::Test;
// TestWithParam would bring in a second one.
class FailureLine : public FirmwareTransferTest, public ::testing::WithParamInterface<Failure>
{
};

TEST_P(FailureLine, NamesTheStepTheCauseAndTheBytesConfirmed)
{
    // Comes before make() because a case may shorten timing as well as set a fault.
    GetParam().arrange(*this, *controller);
    auto transfer = make();
    if (GetParam().changeFileAfterStartUp)
        GetParam().changeFileAfterStartUp(file);
    EXPECT_FALSE(transfer.run(ctrl.getGeneration()));
    EXPECT_EQ(transfer.failureDescription(), "KVQUpdateProgram: the update failed at " + GetParam().description);
}

namespace
{
// Captures by value: the lambda is stored in a case and runs long after this function has
// returned.
auto fault(size_t index, Fault fault)
{
    return [index, fault](FirmwareTransferTest&, EmulatedController& controller) { controller.injectFault(index, fault); };
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    FirmwareTransfer, FailureLine,
    ::testing::Values(
        Failure { "StartRefused", fault(0, Fault::status(0xFA)), "the start: answer 0xFA; 0 of 192 bytes confirmed" },
        Failure { "DataRefused", fault(3, Fault::status(0xF7)),
                  "data report 2 of segment 1: answer 0xF7; 62 of 192 bytes confirmed" },
        Failure { "SegmentWriteRefused",
                  [](FirmwareTransferTest&, EmulatedController& controller) { controller.refuseWrite(6); },
                  "segment 3: the report could not be written; 130 of 192 bytes confirmed" },
        Failure { "DataUnanswered",
                  [](FirmwareTransferTest& test, EmulatedController& controller) {
                      test.timing.dataTimeoutMs = 30;
                      controller.injectFault(4, Fault::silence());
                  },
                  "data report 3 of segment 1: no answer within 30 ms; 124 of 192 bytes confirmed" },
        Failure { "ControllerRemoved", fault(7, Fault::unplug()),
                  "data report 1 of segment 3: the controller was removed; 130 of 192 bytes confirmed" },
        Failure { "ControllerRemovedDuringAWrite",
                  [](FirmwareTransferTest& test, EmulatedController& controller) {
                      controller.holdWrites(3);
                      test.whenAWriteIsHeld([&test] { test.hid.unplug(test.controller); });
                  },
                  "data report 2 of segment 1: the controller was removed; 62 of 192 bytes confirmed" },
        Failure { "FinishRefused", fault(8, Fault::status(0xF9)), "finish poll 1: answer 0xF9; 192 of 192 bytes confirmed" },
        Failure { "FileChanged", [](FirmwareTransferTest&, EmulatedController&) {},
                  "the start: the update file has changed since the program started; 0 of 192 bytes confirmed",
                  [](const juce::File& file) { file.appendText("x"); } }),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

//==============================================================================
// The claim on the controller: every report goes out under it, and it ends
// with the transfer however the transfer ends.

struct ClaimCase
{
    const char* name;
    std::function<void(EmulatedController&)> arrange;
    // What run() must return; the claim has to be held and released in either case.
    bool succeeds;
};

void PrintTo(const ClaimCase& claimCase, std::ostream* out)
{
    *out << claimCase.name;
}

class ClaimHeld : public FirmwareTransferTest, public ::testing::WithParamInterface<ClaimCase>
{
};

TEST_P(ClaimHeld, ForEveryReportAndReleasedAtTheEnd)
{
    // A raw pointer, since a shared_ptr captured in the controller's own probe would keep the
    // controller alive through itself.
    auto* device = controller.get();
    controller->setProbe([device] { return device->isClaimedByHost() ? 1.0 : 0.0; });
    GetParam().arrange(*controller);

    auto transfer = make();
    EXPECT_EQ(transfer.run(ctrl.getGeneration()), GetParam().succeeds);
    EXPECT_FALSE(transfer.claimRefused());
    const auto claimed = controller->probes();
    // Without this, a run that recorded no probe would pass the loop below unchecked.
    ASSERT_FALSE(claimed.empty());
    for (const auto& [report, held] : claimed)
        EXPECT_EQ(held, 1.0) << "report " << report;
    // The transfer object is still alive here, so the claim must have ended with run() and not
    // with the destructor.
    EXPECT_FALSE(controller->isClaimedByHost());
}

// One ending of each kind: completed, refused at data report 2 of segment 1 and so still able to
// hear a finish, and unplugged during segment 3.
INSTANTIATE_TEST_SUITE_P(
    FirmwareTransfer, ClaimHeld,
    ::testing::Values(ClaimCase { "Completed", [](EmulatedController&) {}, true },
                      ClaimCase { "DataRefused", [](EmulatedController& c) { c.injectFault(3, Fault::status(0xF7)); },
                                  false },
                      ClaimCase { "ControllerRemoved", [](EmulatedController& c) { c.injectFault(7, Fault::unplug()); },
                                  false }),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

// Another program is updating the controller: it hears nothing from this
// one, whether the claim is asked for alone (as the window does, before its
// updating screen) or by the run, and the failure line says so; once that
// update has ended, a new transfer goes through.
TEST_F(FirmwareTransferTest, AControllerClaimedElsewhereIsSentNothing)
{
    const std::string busyLine = "KVQUpdateProgram: the update did not start: another program is "
                                 "updating the controller; nothing was sent";
    controller->setClaimedElsewhere(true);
    auto claimedFirst = make();
    EXPECT_EQ(claimedFirst.claim(ctrl.getGeneration()), HidClaim::busy);
    EXPECT_TRUE(claimedFirst.claimRefused());
    EXPECT_EQ(claimedFirst.failureDescription(), busyLine);

    auto refused = make();
    EXPECT_FALSE(refused.run(ctrl.getGeneration()));
    EXPECT_TRUE(refused.claimRefused());
    EXPECT_EQ(controller->receivedReportCount(), 0u);
    EXPECT_EQ(refused.failureDescription(), busyLine);

    controller->setClaimedElsewhere(false);
    auto again = make();
    EXPECT_TRUE(again.run(ctrl.getGeneration()));
    EXPECT_EQ(controller->receivedReports(), Conversation::whole(firmware));
}

//==============================================================================
// The update file changed while the transfer runs.  What the controller was
// told in the start report is what it gets: a file put in the place of the
// one being sent, or its removal, changes nothing (it is read through the
// handle opened before the start); a change to the file itself, which only
// Windows can refuse, fails the transfer at the next segment.

struct ChangeInMidTransfer
{
    const char* name;
    // True when the change was made; false when the system refused it.
    std::function<bool(const juce::File& file, const UpdateFileBuilder& builder)> change;
    bool changesTheFileItself;
};

void PrintTo(const ChangeInMidTransfer& change, std::ostream* out)
{
    *out << change.name;
}

class FileChangedInMidTransfer : public FirmwareTransferTest, public ::testing::WithParamInterface<ChangeInMidTransfer>
{
};

// Changed while segment 1's data go out; segment 3 is read after it.
TEST_P(FileChangedInMidTransfer, TheControllerGetsTheValidatedDataOrNothingMore)
{
    auto transfer = make();
    bool changed = false;
    controller->interruptAt(3, [&] { changed = GetParam().change(file, firmware.builder()); });
    const bool succeeded = transfer.run(ctrl.getGeneration());

    if (changed && GetParam().changesTheFileItself)
    {
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(transfer.failureDescription(), "KVQUpdateProgram: the update failed at segment 3: the update file has "
                                                 "changed since the program started; 130 of 192 bytes confirmed");
        EXPECT_EQ(controller->receivedReports(), firstReports(firmware, 6, true));
    }
    else
    {
        EXPECT_TRUE(succeeded) << transfer.failureDescription();
        EXPECT_EQ(controller->receivedReports(), Conversation::whole(firmware));
        EXPECT_TRUE(controller->checkFirmware().ok());
    }
}

namespace
{
// Another file of the same segment lengths, other data.
bool replaceByAnother(const juce::File& file, const UpdateFileBuilder& builder)
{
    auto other = builder;
    other.segment(2, UpdateFileBuilder::randomData(builder.data(2).size(), 7));
    const auto replacement = file.getSiblingFile("replacement.upd");
    return other.writeTo(replacement) && replacement.moveFileTo(file);
}

bool changeInPlace(const juce::File& file, const std::function<bool(juce::FileOutputStream&)>& change)
{
    juce::FileOutputStream out(file);
    return out.openedOk() && change(out) && (out.flush(), out.getStatus().wasOk());
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    FirmwareTransfer, FileChangedInMidTransfer,
    ::testing::Values(
        ChangeInMidTransfer { "Removed", [](const juce::File& file, const UpdateFileBuilder&) { return file.deleteFile(); },
                              false },
        ChangeInMidTransfer { "ReplacedByAnother", replaceByAnother, false },
        ChangeInMidTransfer { "TruncatedInTheThirdSegment",
                              [](const juce::File& file, const UpdateFileBuilder& builder) {
                                  return changeInPlace(file, [&](juce::FileOutputStream& out) {
                                      return out.setPosition((juce::int64) builder.dataOffset(2) + 10)
                                          && out.truncate().wasOk();
                                  });
                              },
                              true },
        ChangeInMidTransfer { "ByteChangedInTheThirdSegment",
                              [](const juce::File& file, const UpdateFileBuilder& builder) {
                                  return changeInPlace(file, [&](juce::FileOutputStream& out) {
                                      const auto changed = (char) (builder.data(2)[5] ^ 0x40);
                                      return out.setPosition((juce::int64) builder.dataOffset(2) + 5)
                                          && out.write(&changed, 1);
                                  });
                              },
                              true }),
    [](const ::testing::TestParamInfo<ChangeInMidTransfer>& info) { return std::string(info.param.name); });

//==============================================================================
// The finish phase and stopping

// A controller that stays busy finishing is polled for as long as the bound
// allows, not for ever.
TEST_F(FirmwareTransferTest, ControllerBusyForEverFailsAfterTheBound)
{
    // Far more busy replies than 30 ms of polling can use up, so only the time bound can end the
    // run.
    controller->setFinishBusyCount(1000000);
    timing.finishBusyTimeoutMs = 30;
    auto transfer = make();
    EXPECT_FALSE(transfer.run(ctrl.getGeneration()));

    const auto received = controller->receivedReports();
    // The whole conversation is 9 reports, the last a finish, so data is 8, the index of the first
    // poll. More than 9 received means the controller was polled at least twice, and from index 8
    // on there may be nothing but finish reports.
    const auto data = Conversation::whole(firmware).size() - 1;
    ASSERT_GT(received.size(), data + 1);
    for (size_t i = data; i < received.size(); ++i)
        EXPECT_EQ(received[i], Conversation::finish());
    // Only part of the line is compared, as the number of polls made in 30 ms varies.
    EXPECT_NE(transfer.failureDescription().find("the controller was still busy after 30 ms"), std::string::npos)
        << transfer.failureDescription();
}

// Stopped while it waits for a reply: the wait ends, the controller hears one
// finish report, and nothing after it.
TEST_F(FirmwareTransferTest, StopDuringAWaitSendsOneFinishReport)
{
    // A minute, so that it is stop() and not the time-out that ends the wait.
    timing.dataTimeoutMs = 60000;
    controller->injectFault(3, Fault::silence());
    auto transfer = make();
    // run() blocks this thread, so another one has to call stop(). It waits for the fourth report,
    // index 3, the one left unanswered; by then only the first data report's 62 bytes are
    // confirmed.
    auto stopper = std::thread([&] {
        while (controller->receivedReportCount() < 4)
            std::this_thread::yield();
        transfer.stop();
    });
    EXPECT_FALSE(transfer.run(ctrl.getGeneration()));
    // Reached even if the check above fails, as EXPECT does not return; destroying a thread that
    // was not joined would end the process.
    stopper.join();

    EXPECT_EQ(controller->receivedReports(), firstReports(firmware, 4, true));
    EXPECT_EQ(transfer.failureDescription(),
              "KVQUpdateProgram: the update failed at data report 2 of segment 1: stopped: the program was quit; "
              "62 of 192 bytes confirmed");
}

// Stopped while the controller does not take a report: the write is cut
// short, and the finish report goes out with a bound short enough for a
// quit.
TEST_F(FirmwareTransferTest, StopDuringAWriteCutsItShort)
{
    timing.writeTimeoutMs = 60000;
    controller->holdWrites(3);
    whenAWriteIsHeld([this] { transfer->stop(); });
    transfer.emplace(ctrl, image(), timing, progress);
    EXPECT_FALSE(transfer->run(ctrl.getGeneration()));

    EXPECT_EQ(controller->receivedReports(), firstReports(firmware, 3, false));
    EXPECT_EQ(controller->heldWriteBounds(), (std::vector<int> { 60000, FirmwareTransfer::FINISH_AFTER_STOP_WRITE_MS }));
    EXPECT_EQ(transfer->failureDescription(),
              "KVQUpdateProgram: the update failed at data report 2 of segment 1: stopped: the program was quit; "
              "62 of 192 bytes confirmed");
}

// Where a write cannot be cut short (hidraw's), a stop waits for it; when the
// controller did not take it, no finish report follows: it would keep the
// quit waiting as long again.
TEST_F(FirmwareTransferTest, NoFinishReportAfterAStopToAControllerThatTookNoReport)
{
    timing.writeTimeoutMs = 50;
    controller->holdWrites(3, false);
    whenAWriteIsHeld([this] { transfer->stop(); });
    transfer.emplace(ctrl, image(), timing, progress);
    EXPECT_FALSE(transfer->run(ctrl.getGeneration()));

    EXPECT_EQ(controller->receivedReports(), firstReports(firmware, 3, false));
    EXPECT_EQ(controller->heldWriteBounds(), std::vector<int> { 50 });
    EXPECT_EQ(transfer->failureDescription(),
              "KVQUpdateProgram: the update failed at data report 2 of segment 1: the report could not be written; "
              "62 of 192 bytes confirmed");
}

// Also after the claim, as the window takes it before its updating screen:
// a quit in between lets the claim go with the run.
TEST_F(FirmwareTransferTest, StoppedBeforeItBeganSendsNothingAndLetsTheClaimGo)
{
    auto transfer = make();
    transfer.stop();
    EXPECT_FALSE(transfer.run(ctrl.getGeneration()));
    EXPECT_EQ(controller->receivedReportCount(), 0u);

    auto claimedFirst = make();
    ASSERT_EQ(claimedFirst.claim(ctrl.getGeneration()), HidClaim::taken);
    EXPECT_TRUE(controller->isClaimedByHost());
    claimedFirst.stop();
    EXPECT_FALSE(claimedFirst.run(ctrl.getGeneration()));
    EXPECT_EQ(controller->receivedReportCount(), 0u);
    EXPECT_FALSE(controller->isClaimedByHost());
}

//==============================================================================
// The program's own timing

TEST(FirmwareTransferTiming, TheProgramWaitsTenSecondsPerReplyAndThreeMinutesPerDataReply)
{
    // Default-constructed, so these checks pin the values the program uses when nothing overrides
    // them.
    const MainComponent::Settings settings;
    EXPECT_EQ(settings.replyTimeoutMs, 10000);
    EXPECT_EQ(settings.dataTimeoutMs, 180000);
    EXPECT_EQ(settings.finishPollPauseMs, 100);
    EXPECT_EQ(settings.finishBusyTimeoutMs, 180000);
}

// With the program's own settings: a controller busy three times is polled
// four times, the polls at least the pause apart (a lower bound only).
TEST(FirmwareTransferTiming, FinishPollsWithTheProgramsOwnPause)
{
    const auto firmware = smallFirmware();
    UpdaterHarness::Options options;
    options.programTimings = true;
    UpdaterHarness harness(firmware.builder(), options);
    harness.controller().setFinishBusyCount(3);
    // Stamps each report with the time in milliseconds; probes() is looked up by report index
    // below.
    harness.controller().setProbe([] { return juce::Time::getMillisecondCounterHiRes(); });

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus());
    EXPECT_EQ(harness.component().getStatus(), MainComponent::STATUS_COMPLETE);
    // No segment declined and four finish polls: three answered busy, the fourth done.
    EXPECT_EQ(harness.controller().receivedReports(), Conversation::whole(firmware, { {}, 4 }));

    const auto times = harness.controller().probes();
    const size_t firstPoll = Conversation::whole(firmware).size() - 1;
    // The first poll has index 8, so this compares 9, 10 and 11 each with the one before: three
    // gaps for four polls. The bound of 90 leaves 10 ms of tolerance below the pause of 100.
    for (size_t poll = firstPoll + 1; poll < firstPoll + 4; ++poll)
        EXPECT_GE(times.at(poll) - times.at(poll - 1), 90.0) << "poll " << poll - firstPoll;
}
