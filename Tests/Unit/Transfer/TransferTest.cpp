#include <gtest/gtest.h>

#include "AlineButton/AlineButton.h"

#include "MessageLoop.h"
#include "SpecialFiles.h"
#include "UpdaterHarness.h"

#include <atomic>
#include <thread>

// The firmware transfer end to end: the real MainComponent, HidCtrl and
// HidUtil over an emulated controller, under JUCE's message loop, with the
// controller's whole conversation checked byte for byte.

namespace
{
using Report = EmulatedDevice::Report;
using Fault = EmulatedController::Fault;
constexpr auto COMPLETE = MainComponent::STATUS_COMPLETE;
constexpr auto ERROR = MainComponent::STATUS_ERROR;
constexpr auto UPDATING = MainComponent::STATUS_UPDATING;

// Data of `length` bytes whose CRC-16/XMODEM is `crc`: random bytes, the last
// two chosen to land on it.
std::vector<unsigned char> dataWithCrc(size_t length, uint16_t crc)
{
    auto bytes = UpdateFileBuilder::randomData(length, 42);
    for (unsigned value = 0; value <= 0xFFFF; ++value)
    {
        bytes[length - 2] = (unsigned char) (value >> 8);
        bytes[length - 1] = (unsigned char) value;
        if (UpdateFileBuilder::bitwiseCrc(bytes.data(), length) == crc)
            return bytes;
    }
    return {};
}

// Eight segments, the edge lengths of a 62-byte report among them, one large
// one, and two segments not flagged for writing.
Firmware typicalFirmware()
{
    auto firmware = Firmware::withLengths({ 61, 0, 1, 62, 63, 124, 100 * 1024, 200 });
    firmware.write[0] = false;
    firmware.write[7] = false;
    return firmware;
}

// Three flagged segments: 130 bytes (three data reports), 0 bytes, 62 bytes.
// Report indices: 0 start, 1 segment 1, 2-4 its data, 5 segment 2,
// 6 segment 3, 7 its data, 8 finish.
Firmware smallFirmware()
{
    auto firmware = Firmware::withLengths({ 130, 0, 62, 0, 0, 0, 0, 0 });
    for (int k = 3; k < Firmware::SEGMENT_COUNT; ++k)
        firmware.write[(size_t) k] = false;
    return firmware;
}

std::vector<Report> withFinish(std::vector<Report> reports)
{
    reports.push_back(Conversation::finish());
    return reports;
}

// From the press of Start on, nothing but the transfer's screens: the
// updating screen (unless the transfer ended before it could be shown), then
// the final one; nothing of the device's presence in between.
::testing::AssertionResult showsOnlyTheTransfer(const UpdaterHarness& harness,
                                                MainComponent::UpdaterStatus_t final)
{
    const auto shown = harness.transferScreens();
    using Trace = std::vector<MainComponent::UpdaterStatus_t>;
    if (shown == Trace { UPDATING, final } || shown == Trace { final })
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "screens after the ready one:";
    for (auto status : shown)
        failure << " " << (int) status;
    return failure;
}
} // namespace

//==============================================================================
// A normal update

TEST(Transfer, StartReportOfAVersion105FileIsSentByteForByte)
{
    Firmware firmware;
    firmware.version = 105;
    firmware.segments[0] = dataWithCrc(300, 0x1234);
    ASSERT_EQ(firmware.segments[0].size(), 300u);
    for (int k = 1; k < Firmware::SEGMENT_COUNT; ++k)
        firmware.write[(size_t) k] = false;

    UpdaterHarness harness(firmware.builder());
    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus());
    EXPECT_EQ(harness.component().getStatus(), COMPLETE);

    const Report expected = {
        0xF0, 0x00, 0x06, 0x90, 0x2C, 0x01, 0x00,    //
        0x81, 0x2C, 0x01, 0x00, 0x34, 0x12,          //
        0x02, 0x00, 0x00, 0x00, 0x00, 0x00,          //
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00,          //
        0x04, 0x00, 0x00, 0x00, 0x00, 0x00,          //
        0x05, 0x00, 0x00, 0x00, 0x00, 0x00,          //
        0x06, 0x00, 0x00, 0x00, 0x00, 0x00,          //
        0x07, 0x00, 0x00, 0x00, 0x00, 0x00,          //
        0x08, 0x00, 0x00, 0x00, 0x00, 0x00,          //
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    const auto received = harness.controller().receivedReports();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), expected);
    EXPECT_EQ(received, Conversation::whole(firmware));
}

TEST(Transfer, EightSegmentsArriveWholeAndTheUpdateCompletes)
{
    const auto firmware = typicalFirmware();
    UpdaterHarness harness(firmware.builder());
    for (int k = 0; k < Firmware::SEGMENT_COUNT; ++k)
        harness.controller().expectSegmentData(k + 1, firmware.segments[(size_t) k]);

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus(60000));
    EXPECT_EQ(harness.component().getStatus(), COMPLETE);

    // What a controller sees: the start, then per flagged segment its
    // segment report and data reports (none for an empty one, the last one
    // padded with zeros), then one finish poll.
    const auto received = harness.controller().receivedReports();
    const auto expected = Conversation::whole(firmware);
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    const auto check = harness.controller().checkFirmware();
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.protocolErrors, 0u);
    EXPECT_EQ(check.totalSize, firmware.totalSize());
    EXPECT_TRUE(showsOnlyTheTransfer(harness, COMPLETE));
}

// The bar shows, before each data report, the percentage that came with the
// reply to the previous one, and in the finish phase each reply's own.  The
// emulated controller answers data report n of N with n * 100 / N, and
// finish polls with (i + 1) * 100 / (busy + 1), then 100.
TEST(Transfer, ProgressFollowsTheControllersPercentages)
{
    const auto firmware = typicalFirmware();
    UpdaterHarness harness(firmware.builder());
    const int busy = 3;
    harness.controller().setFinishBusyCount(busy);

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus(60000));
    ASSERT_EQ(harness.component().getStatus(), COMPLETE);

    const auto received = harness.controller().receivedReports();
    const auto probes = harness.controller().probes();
    const size_t total = firmware.dataReportCount();
    size_t dataReports = 0;
    double lastDataPercent = 0;
    int finishPolls = 0;
    double shown = 0;
    for (size_t i = 0; i < received.size(); ++i)
    {
        const uint8_t command = received[i][0];
        if (command == 0xF3)
        {
            shown = lastDataPercent / 100.0;
            ASSERT_EQ(probes.at(i), shown) << "data report " << dataReports;
            ++dataReports;
            lastDataPercent = (double) (dataReports * 100 / total);
        }
        else if (command == 0xF2)
        {
            ASSERT_EQ(probes.at(i), shown) << "finish poll " << finishPolls;
            ++finishPolls;
            shown = finishPolls <= busy ? (double) (finishPolls * 100 / (busy + 1)) / 100.0 : 1.0;
        }
    }
    EXPECT_EQ(dataReports, total);
    EXPECT_EQ(finishPolls, busy + 1);
    EXPECT_EQ(harness.component().getProgress(), 1.0);
}

//==============================================================================
// The failure table, and the replies that are not failures

struct Outcome
{
    const char* name;
    std::function<void(UpdaterHarness&)> arrange;
    MainComponent::UpdaterStatus_t status;
    std::function<std::vector<Report>(const Firmware&)> conversation;
    bool waitsOutASilence = false;   // short time-outs, so that it ends soon
};

void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << outcome.name;
}

class TransferOutcome : public ::testing::TestWithParam<Outcome>
{
};

TEST_P(TransferOutcome, EndsAsTheControllerAnswered)
{
    const auto& outcome = GetParam();
    const auto firmware = smallFirmware();
    UpdaterHarness::Options options;
    if (outcome.waitsOutASilence)
    {
        options.replyTimeoutMs = 300;
        options.dataTimeoutMs = 1000;
    }
    UpdaterHarness harness(firmware.builder(), options);
    outcome.arrange(harness);

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus(15000));
    EXPECT_EQ(harness.component().getStatus(), outcome.status);
    EXPECT_EQ(harness.controller().receivedReports(), outcome.conversation(firmware));
    EXPECT_TRUE(showsOnlyTheTransfer(harness, outcome.status));
    if (outcome.status == COMPLETE)
    {
        EXPECT_EQ(harness.controller().protocolErrors(), 0u);
    }
}

namespace
{
auto fault(size_t index, Fault fault)
{
    return [index, fault](UpdaterHarness& harness) { harness.controller().injectFault(index, fault); };
}
auto first(size_t count, bool finish)
{
    return [count, finish](const Firmware& firmware) {
        auto reports = Conversation::firstReports(Conversation::whole(firmware), count);
        return finish ? withFinish(reports) : reports;
    };
}
auto whole(Conversation::Plan plan = {})
{
    return [plan](const Firmware& firmware) { return Conversation::whole(firmware, plan); };
}
} // namespace

auto bursts(std::vector<std::pair<size_t, Fault>> faults)
{
    return [faults](UpdaterHarness& harness) {
        for (auto& [index, injected] : faults)
            harness.controller().injectFault(index, injected);
    };
}
constexpr bool silence = true;

INSTANTIATE_TEST_SUITE_P(
    Transfer, TransferOutcome,
    ::testing::Values(
        // The start refused or unanswered: no finish.
        Outcome { "StartRefused", fault(0, Fault::status(0xFA)), ERROR, first(1, false) },
        Outcome { "StartSegmentDone", fault(0, Fault::status(0xFE)), ERROR, first(1, false) },
        Outcome { "StartUnanswered", fault(0, Fault::silence()), ERROR, first(1, false), silence },
        // A segment declined: its data are skipped, nothing fails.
        Outcome { "SegmentDeclined", fault(1, Fault::status(0xFE)), COMPLETE, whole({ { 1 }, 1 }) },
        Outcome { "EmptySegmentDeclined", fault(5, Fault::status(0xF8)), COMPLETE, whole({ { 2 }, 1 }) },
        Outcome { "SegmentUnanswered", fault(1, Fault::silence()), ERROR, first(2, true), silence },
        // The second segment-done code: on a segment's last report only.
        Outcome { "SegmentDone2OnLastReports",
                  [](UpdaterHarness& harness) { harness.controller().setSegmentDoneCode(0xFB); }, COMPLETE, whole() },
        Outcome { "SegmentDone2MidSegment", fault(2, Fault::status(0xFB)), ERROR, first(3, true) },
        Outcome { "NextOnLastReport", fault(4, Fault::status(0xF9)), ERROR, first(5, true) },
        Outcome { "DataRefused", fault(3, Fault::status(0xFA)), ERROR, first(4, true) },
        Outcome { "DataUnanswered", fault(2, Fault::silence()), ERROR, first(3, true), silence },
        // The data time-out, longer than the others, is the one that counts.
        Outcome { "DataReplyLateButInTime", fault(7, Fault::late(std::chrono::milliseconds(500))), COMPLETE,
                  whole(), silence },
        Outcome { "DataReplyTooLate", fault(3, Fault::late(std::chrono::milliseconds(1500))), ERROR,
                  first(4, true), silence },
        // The finish phase: busy polls, then a wrong code or silence.
        Outcome { "FinishBusyThreeTimes",
                  [](UpdaterHarness& harness) { harness.controller().setFinishBusyCount(3); }, COMPLETE,
                  whole({ {}, 4 }) },
        Outcome { "FinishRefused", fault(8, Fault::status(0xF9)), ERROR, whole() },
        Outcome { "FinishUnanswered", fault(8, Fault::silence()), ERROR, whole(), silence },
        Outcome { "FinishBusyThenUnanswered",
                  [](UpdaterHarness& harness) {
                      harness.controller().setFinishBusyCount(5);
                      harness.controller().injectFault(10, Fault::silence());
                  },
                  ERROR, whole({ {}, 3 }), silence },
        // A short reply carries its code like a full one.
        Outcome { "ShortReplies", fault(4, Fault::replyLength(2)), COMPLETE, whole() },
        // A write the device refuses fails that step at once; the finish
        // phase follows as after any failure of a data step.
        Outcome { "StartWriteRefused", [](UpdaterHarness& harness) { harness.controller().refuseWrite(0); }, ERROR,
                  first(0, false) },
        Outcome { "SegmentWriteRefused", [](UpdaterHarness& harness) { harness.controller().refuseWrite(1); },
                  ERROR, first(1, true) },
        Outcome { "DataWriteRefused", [](UpdaterHarness& harness) { harness.controller().refuseWrite(3); }, ERROR,
                  first(3, true) },
        Outcome { "FinishWriteRefused", [](UpdaterHarness& harness) { harness.controller().refuseWrite(8); },
                  ERROR, first(8, false) },
        // Reports the controller sends on its own, with codes that some step
        // accepts, between two exchanges: none of them answers the next
        // report.  After a data reply, a 0xF9 would be taken for the answer
        // to the refused report that follows; right before a segment report,
        // a 0xFE would decline that segment.
        Outcome { "BurstBetweenDataReports",
                  bursts({ { 2, Fault::burstAfter(4, 0xF9) }, { 3, Fault::status(0xFA) } }), ERROR,
                  first(4, true) },
        Outcome { "BurstRightBeforeASegmentReport", fault(4, Fault::burstAfter(4, 0xFE)), COMPLETE, whole() },
        Outcome { "BurstsAfterEveryReply",
                  [](UpdaterHarness& harness) {
                      for (size_t index = 0; index < 9; ++index)
                          harness.controller().injectFault(index, Fault::burstAfter(3, (uint8_t) (0xF8 + index % 7)));
                  },
                  COMPLETE, whole() },
        // The controller gone: nothing more reaches it, not even the finish.
        Outcome { "UnpluggedMidData", fault(3, Fault::unplug()), ERROR, first(4, false) },
        Outcome { "UnpluggedAtSegment", fault(1, Fault::unplug()), ERROR, first(2, false) },
        Outcome { "UnpluggedAtStart", fault(0, Fault::unplug()), ERROR, first(1, false) },
        Outcome { "UnpluggedAtFinish", fault(8, Fault::unplug()), ERROR, whole() }),
    [](const ::testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

// Reports the controller sent before Start, with the very code the start
// awaits, are no answer to it: the worker waits for the real one (here a
// refusal).
TEST(Transfer, ReportsBeforeStartAnswerNothing)
{
    const auto firmware = smallFirmware();
    UpdaterHarness harness(firmware.builder());
    harness.controller().injectFault(0, Fault::status(0xFA));
    harness.pressOk();
    ASSERT_EQ(harness.component().getStatus(), MainComponent::STATUS_READY);

    harness.controller().sendBurst(5, EmulatedController::Reply::startOk);
    harness.pressOk();
    ASSERT_TRUE(harness.waitForFinalStatus());

    EXPECT_EQ(harness.component().getStatus(), ERROR);
    EXPECT_EQ(harness.controller().receivedReports(), Conversation::firstReports(Conversation::whole(firmware), 1));
}

// A refused write ends its step at once: with time-outs of a minute, the
// transfer still ends in moments.
TEST(Transfer, RefusedWriteDoesNotWaitOutTheTimeOut)
{
    const auto firmware = smallFirmware();
    UpdaterHarness::Options options;
    options.replyTimeoutMs = 60000;
    options.dataTimeoutMs = 60000;
    UpdaterHarness harness(firmware.builder(), options);
    harness.controller().refuseWrite(3);

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus(10000));
    EXPECT_EQ(harness.component().getStatus(), ERROR);
}

// The controller leaves while the worker waits for the reply to a segment
// report and comes back: a transfer that lost its controller half-way has
// not been confirmed step by step, and the controller that came back hears
// nothing more (it did not receive what came before).
TEST(Transfer, ControllerReturningDuringTheTransferFailsIt)
{
    const auto firmware = smallFirmware();
    UpdaterHarness harness(firmware.builder());
    harness.controller().setLatency(std::chrono::microseconds(200));
    harness.controller().injectFault(1, Fault::unplug());

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(MessageLoop::runUntil([&] { return ! harness.controller().isPlugged(); }));
    harness.plug();
    ASSERT_TRUE(harness.waitForFinalStatus());

    EXPECT_EQ(harness.component().getStatus(), ERROR);
    EXPECT_TRUE(showsOnlyTheTransfer(harness, ERROR));
    EXPECT_EQ(harness.controller().receivedReports(), Conversation::firstReports(Conversation::whole(firmware), 2));
}

// A controller of the model arriving during the transfer (the one in use
// having gone) fails it, and hears nothing of it at all.
TEST(Transfer, AnotherControllerArrivingDuringTheTransferHearsNothing)
{
    const auto firmware = smallFirmware();
    UpdaterHarness harness(firmware.builder());
    auto second = std::make_shared<EmulatedController>();
    harness.controller().injectFault(3, Fault::unplug());

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(MessageLoop::runUntil([&] { return ! harness.controller().isPlugged(); }));
    harness.hid().plug(second);
    ASSERT_TRUE(harness.waitForFinalStatus());

    EXPECT_EQ(harness.component().getStatus(), ERROR);
    EXPECT_TRUE(showsOnlyTheTransfer(harness, ERROR));
    EXPECT_EQ(harness.controller().receivedReports(),
              Conversation::firstReports(Conversation::whole(firmware), 4));
    EXPECT_EQ(second->receivedReportCount(), 0u);
}

//==============================================================================
// The update file changed after start-up

struct FileChange
{
    const char* name;
    std::function<void(const juce::File&, const UpdateFileBuilder&)> change;
    // Where set: whether the change can be made here, and if not, why.
    std::function<bool(std::string& whyNot)> possibleHere = nullptr;
};

void PrintTo(const FileChange& change, std::ostream* out)
{
    *out << change.name;
}

class ChangedUpdateFile : public ::testing::TestWithParam<FileChange>
{
};

// The data sent must come from the very file validated at start-up: a file
// changed, put in its place (even one of the same sizes and checksums) or
// replaced by a pipe before Start fails the transfer before its start
// report, without hanging on the pipe: the controller hears nothing.
TEST_P(ChangedUpdateFile, FailsTheTransferInsteadOfSendingOtherData)
{
    std::string whyNot;
    if (GetParam().possibleHere && !GetParam().possibleHere(whyNot))
        GTEST_SKIP() << whyNot;

    const auto firmware = smallFirmware();
    const auto file = firmware.builder();
    UpdaterHarness harness(file);
    GetParam().change(harness.updateFile(), file);

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus());
    EXPECT_EQ(harness.component().getStatus(), ERROR);
    EXPECT_EQ(harness.controller().receivedReportCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, ChangedUpdateFile,
    ::testing::Values(
        FileChange { "Removed", [](const juce::File& file, const UpdateFileBuilder&) { file.deleteFile(); } },
        FileChange { "ShortenedInTheThirdSegment",
                     [](const juce::File& file, const UpdateFileBuilder& builder) {
                         auto bytes = builder.build();
                         file.replaceWithData(bytes.data(), builder.dataOffset(2) + 10);
                     } },
        FileChange { "ByteChangedInTheThirdSegment",
                     [](const juce::File& file, const UpdateFileBuilder& builder) {
                         auto bytes = builder.build();
                         bytes[builder.dataOffset(2) + 61] ^= 0x40;
                         file.replaceWithData(bytes.data(), bytes.size());
                     } },
        FileChange { "SwappedForOneOfEqualSizesAndChecksums",
                     [](const juce::File& file, const UpdateFileBuilder& builder) {
                         // Other data of the same lengths whose checksums
                         // are those of the original, renamed over it.
                         auto other = builder;
                         other.segment(0, dataWithCrc(builder.data(0).size(), builder.correctCrc(0)));
                         ASSERT_NE(other.data(0), builder.data(0));
                         const auto swapped = file.getSiblingFile("swapped.upd");
                         other.writeTo(swapped);
                         ASSERT_TRUE(swapped.moveFileTo(file));
                     } },
        FileChange { "ReplacedByAPipe",
                     [](const juce::File& file, const UpdateFileBuilder&) {
                         file.deleteFile();
                         std::string whyNot;
                         ASSERT_TRUE(SpecialFiles::makePipe(file, whyNot)) << whyNot;
                     },
                     SpecialFiles::hasPipes }),
    [](const ::testing::TestParamInfo<FileChange>& info) { return std::string(info.param.name); });

//==============================================================================
// The hand-over between the message thread and the worker

// Replies reach the worker straight from the thread that reads the device,
// not through the message thread: with the message thread blocked from the
// press of Start on (so that not even STATUS_UPDATING is applied yet), the
// whole conversation still runs to its end.
TEST(Transfer, BlockedMessageThreadDoesNotHoldUpTheExchanges)
{
    const auto firmware = Firmware::withLengths({ 62 * 40, 62 * 40, 62 * 40, 62 * 40, 62 * 40, 0, 0, 0 });
    UpdaterHarness harness(firmware.builder());
    harness.controller().setLatency(std::chrono::microseconds(50));
    const auto expected = Conversation::whole(firmware);

    harness.pressOk();
    ASSERT_EQ(harness.component().getStatus(), MainComponent::STATUS_READY);
    harness.component().buttonClicked(harness.component().getOkButton());
    const auto until = juce::Time::getMillisecondCounter() + 2000;
    while (harness.component().isThreadRunning() && juce::Time::getMillisecondCounter() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_FALSE(harness.component().isThreadRunning());
    EXPECT_EQ(harness.controller().receivedReports(), expected);
    ASSERT_TRUE(harness.waitForFinalStatus());
    EXPECT_EQ(harness.component().getStatus(), COMPLETE);
}

// Reports the controller sends on its own while the worker reads the
// replies (under ThreadSanitizer this shows any unguarded access).  A report
// taken for a reply may fail the transfer, or skip the segment whose header
// it answered (as any answer but "next" to a header does); it never makes
// the transfer complete without the controller's confirmation, nor gives
// the controller part of a segment or wrong data.
TEST(Transfer, UnsolicitedReportsDuringTheTransfer)
{
    const auto firmware = typicalFirmware();
    UpdaterHarness harness(firmware.builder());
    for (size_t index : { 3u, 50u, 400u, 1000u })
        harness.controller().injectFault(index, Fault::burst(64));

    std::atomic<bool> stop { false };
    auto sender = std::thread([&] {
        while (! stop)
        {
            harness.controller().sendBurst(8);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    EXPECT_TRUE(harness.startTransfer());
    const bool ended = harness.waitForFinalStatus(60000);
    stop = true;
    sender.join();

    ASSERT_TRUE(ended);
    EXPECT_EQ(harness.controller().protocolErrors(), 0u);
    if (harness.component().getStatus() == COMPLETE)
    {
        const auto check = harness.controller().checkFirmware();
        EXPECT_TRUE(check.started && check.finished);
        for (size_t k = 0; k < check.segments.size(); ++k)
        {
            const auto& segment = check.segments[k];
            if (segment.dataReports > 0)
            {
                EXPECT_TRUE(segment.complete && segment.crcMatches) << "segment " << k + 1;
            }
        }
    }
    else
    {
        EXPECT_EQ(harness.component().getStatus(), ERROR);
    }
}

// The progress bar reads the progress on the message thread, painted again
// and again while the worker writes it.
TEST(Transfer, ProgressShownWhileTheWorkerWritesIt)
{
    const auto firmware = typicalFirmware();
    UpdaterHarness harness(firmware.builder());
    harness.controller().setLatency(std::chrono::microseconds(100));

    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForStatus(UPDATING));
    EXPECT_TRUE(harness.component().getProgressBar()->isVisible());
    std::set<double> seen;
    ASSERT_TRUE(MessageLoop::runUntil(
        [&] {
            harness.component().getProgressBar()->createComponentSnapshot({ 0, 0, 40, 10 });
            seen.insert(harness.component().getProgress());
            return harness.component().getStatus() != UPDATING;
        },
        60000));
    EXPECT_EQ(harness.component().getStatus(), COMPLETE);
    EXPECT_GT(seen.size(), 3u);
    for (double value : seen)
    {
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
    }
}
