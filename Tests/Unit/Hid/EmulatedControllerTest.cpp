/*
 * Sends transfer reports to an emulated controller through ctrl and checks the replies that come
 * back as "input" events of the handler. Free helpers build the 64-byte reports from a plan of
 * segments, and the fixture's exchange() sends one and runs the message loop until its reply
 * arrives. The tests go through a whole transfer first, then damaged, missing and misplaced
 * reports, and then the faults that can be injected by report index, counted from 0. What the
 * controller gathered is judged at the end with checkFirmware().
 */
#include "HidTestFixture.h"

#include <chrono>

// The emulated controller answers the transfer protocol through the whole
// device link; the transfer tests rely on these answers and faults.
namespace
{
using Report = EmulatedDevice::Report;
using Controller = EmulatedController;

// A segment's place in the plan gives its number: index 0 is segment 1 in the reports.
struct SegmentPlan
{
    bool write;
    std::vector<uint8_t> data;
};

// Byte 0 is the command, bytes 2 and 3 the version, bytes 4 to 6 the total size. Eight entries of
// six bytes follow from byte 7 to byte 54: number with the write flag in bit 7, three bytes of
// size, two of CRC. Sizes and CRCs go low byte first.
Report startReport(int version, const std::vector<SegmentPlan>& plan)
{
    Report report(64, 0);
    report[0] = Controller::Command::start;
    // The low four bits of the version land in the upper half of byte 3: 105 is 0x69 and becomes
    // 0x06, 0x90.
    report[2] = static_cast<uint8_t>((version >> 4) & 0xFF);
    report[3] = static_cast<uint8_t>((version & 0x0F) << 4);
    uint32_t total = 0;
    for (size_t k = 0; k < 8; ++k)
    {
        const size_t at = 7 + 6 * k;
        // A segment beyond the plan still gets its entry, with its number but no flag, size or
        // CRC. The total also counts segments without the write flag, so sizes 63, 10 and 0 give
        // 73.
        const auto size = k < plan.size() ? static_cast<uint32_t>(plan[k].data.size()) : 0u;
        const auto crc = k < plan.size() ? Controller::crc16(plan[k].data.data(), plan[k].data.size()) : 0;
        total += size;
        report[at] = static_cast<uint8_t>((k + 1) | (k < plan.size() && plan[k].write ? 0x80 : 0));
        report[at + 1] = static_cast<uint8_t>(size);
        report[at + 2] = static_cast<uint8_t>(size >> 8);
        report[at + 3] = static_cast<uint8_t>(size >> 16);
        report[at + 4] = static_cast<uint8_t>(crc);
        report[at + 5] = static_cast<uint8_t>(crc >> 8);
    }
    // Filled in last, because the total is known only after the loop.
    report[4] = static_cast<uint8_t>(total);
    report[5] = static_cast<uint8_t>(total >> 8);
    report[6] = static_cast<uint8_t>(total >> 16);
    return report;
}

Report segmentReport(int number)
{
    Report report(64, 0);
    report[0] = Controller::Command::segment;
    report[1] = static_cast<uint8_t>(number);
    return report;
}

// Each report carries up to 62 bytes behind its two-byte head, and the last one stays zero after
// its data. 63 bytes make two reports, of 62 bytes and 1 byte; an empty segment makes none.
std::vector<Report> dataReports(int number, const std::vector<uint8_t>& data)
{
    std::vector<Report> reports;
    for (size_t from = 0; from < data.size(); from += 62)
    {
        Report report(64, 0);
        report[0] = Controller::Command::data;
        report[1] = static_cast<uint8_t>(number);
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(from),
                  data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), from + 62)), report.begin() + 2);
        reports.push_back(report);
    }
    return reports;
}

Report finishReport()
{
    Report report(64, 0);
    report[0] = Controller::Command::finish;
    return report;
}

// Repeatable contents that differ from byte to byte: seed 1 gives 1, 8, 15 and so on, wrapping at
// 256.
std::vector<uint8_t> bytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<uint8_t>(seed + i * 7);
    return data;
}
} // namespace

class EmulatedControllerTest : public HidLinkTest
{
protected:
    void SetUp() override
    {
        // Plugged before initialize(), so each test starts with the controller already present.
        plugAtStart(controller);
        ASSERT_TRUE(ctrl.initialize(&handler, 1));
    }

    // Sends a report and returns the next input report (empty when none
    // comes within the time-out).
    Report exchange(Report report, int timeoutMs = 5000)
    {
        // Kept in sending order, to be compared with what the controller received.
        sent.push_back(report);
        // Counted before sending, so that a reply that comes at once is still recognised as new.
        const size_t before = handler.count("input");
        EXPECT_TRUE(ctrl.setData(report.data(), 64));
        if (!MessageLoop::runUntil([&] { return handler.count("input") > before; }, timeoutMs))
            return {};
        // With `before` inputs already seen, the first new one has exactly that index.
        return lastInput(before);
    }

    // The index starts at 0 and counts "input" events only; other events do not move it. Too high
    // an index gives an empty report.
    Report lastInput(size_t index) const
    {
        size_t seen = 0;
        for (auto& event : handler.events)
            if (event.name == "input" && seen++ == index)
                return event.data;
        return {};
    }

    static std::pair<uint8_t, uint8_t> codeAndPercent(const Report& reply)
    {
        // at() throws on an empty reply, so a time-out in exchange() fails the test instead of
        // reading past the end.
        return { reply.at(0), reply.at(1) };
    }

    std::vector<Report> sent;
};

TEST_F(EmulatedControllerTest, AnswersAWholeTransferAndChecksTheFirmware)
{
    // Segment 1 needs two data reports (63 bytes), segment 2 is announced
    // without the write flag, segment 3 holds 0 bytes.
    const std::vector<SegmentPlan> plan { { true, bytes(63, 1) }, { false, bytes(10, 2) }, { true, {} } };
    // Two busy answers and then the final one: three finish requests in all, which is where 33, 66
    // and 100 percent come from below.
    controller->setFinishBusyCount(2);
    controller->expectSegmentData(1, plan[0].data);

    using Answer = std::pair<uint8_t, uint8_t>;
    EXPECT_EQ(codeAndPercent(exchange(startReport(0x69, plan))), (Answer { Controller::Reply::startOk, 0 }));
    EXPECT_EQ(codeAndPercent(exchange(segmentReport(1))), (Answer { Controller::Reply::next, 0 }));
    const auto data = dataReports(1, plan[0].data);
    ASSERT_EQ(data.size(), 2u);
    // Only data reports of flagged segments count. Segment 1 has two and segment 3 none, so the
    // first is half of the transfer; counting segment 2 would give 33.
    EXPECT_EQ(codeAndPercent(exchange(data[0])), (Answer { Controller::Reply::next, 50 }));
    EXPECT_EQ(codeAndPercent(exchange(data[1])), (Answer { Controller::Reply::segmentDone, 100 }));
    // Segment 2 is passed over because it lacks the write flag. Segment 3 is requested although it
    // is empty, and no data report follows it.
    EXPECT_EQ(codeAndPercent(exchange(segmentReport(3))), (Answer { Controller::Reply::next, 100 }));
    EXPECT_EQ(codeAndPercent(exchange(finishReport())), (Answer { Controller::Reply::finishBusy, 33 }));
    EXPECT_EQ(codeAndPercent(exchange(finishReport())), (Answer { Controller::Reply::finishBusy, 66 }));
    EXPECT_EQ(codeAndPercent(exchange(finishReport())), (Answer { Controller::Reply::finishDone, 100 }));

    EXPECT_EQ(controller->receivedReports(), sent);
    const auto check = controller->checkFirmware();
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.version, 0x69);
    EXPECT_EQ(check.totalSize, 73u);
    EXPECT_EQ(check.segments[0].data, plan[0].data);
    EXPECT_EQ(check.segments[0].dataMatches, std::optional<bool>(true));
    EXPECT_FALSE(check.segments[1].announcedWrite);
    EXPECT_EQ(check.segments[1].announcedSize, 10u);
}

TEST_F(EmulatedControllerTest, ChecksTheReceivedDataAgainstTheAnnouncedCrc)
{
    const auto firmware = bytes(100, 3);
    exchange(startReport(105, { { true, firmware } }));
    exchange(segmentReport(1));
    auto data = dataReports(1, firmware);
    // The second report holds the last 38 of the 100 bytes, so its byte 10 is real data (byte 70
    // of the segment) and not padding. The length stays right and only the CRC can tell.
    data[1][10] ^= 0x01; // one bit changed on the way
    for (auto& report : data)
        exchange(report);
    exchange(finishReport());

    const auto check = controller->checkFirmware();
    EXPECT_TRUE(check.segments[0].complete);
    EXPECT_FALSE(check.segments[0].crcMatches);
    EXPECT_FALSE(check.ok());
}

TEST_F(EmulatedControllerTest, MissingDataOrFinishFailsTheCheck)
{
    // 130 bytes need three reports, of 62, 62 and 6 bytes.
    const auto firmware = bytes(130, 4);
    exchange(startReport(105, { { true, firmware } }));
    exchange(segmentReport(1));
    const auto data = dataReports(1, firmware);
    exchange(data[0]);
    exchange(data[1]); // the third report never comes

    auto check = controller->checkFirmware();
    EXPECT_FALSE(check.segments[0].complete);
    EXPECT_FALSE(check.finished);
    EXPECT_FALSE(check.ok());
}

TEST_F(EmulatedControllerTest, ReportsOutOfPlaceAreRejectedAndCounted)
{
    EXPECT_EQ(exchange(dataReports(1, bytes(10, 0))[0]).at(0), Controller::Reply::rejected); // before start
    exchange(startReport(105, { { true, bytes(10, 0) } }));
    EXPECT_EQ(exchange(dataReports(1, bytes(10, 0))[0]).at(0), Controller::Reply::rejected); // before its segment
    exchange(segmentReport(1));
    Report dirty = dataReports(1, bytes(10, 0))[0];
    // The ten data bytes end at byte 11. The segment is complete, so the answer is still
    // segmentDone, but the report counts as a protocol error.
    dirty[63] = 0xFF; // padding after the last data byte must be zero
    EXPECT_EQ(exchange(dirty).at(0), Controller::Reply::segmentDone);
    EXPECT_EQ(exchange(dataReports(1, bytes(10, 0))[0]).at(0), Controller::Reply::rejected); // one too many
    // Three rejected reports and the one with dirty padding.
    EXPECT_EQ(controller->protocolErrors(), 4u);
}

TEST_F(EmulatedControllerTest, SegmentDoneCodeCanBeTheSecondOne)
{
    controller->setSegmentDoneCode(Controller::Reply::segmentDone2);
    // 62 bytes fill exactly one report, so the first data report already ends the segment.
    exchange(startReport(105, { { true, bytes(62, 0) } }));
    exchange(segmentReport(1));
    EXPECT_EQ(exchange(dataReports(1, bytes(62, 0))[0]).at(0), Controller::Reply::segmentDone2);
}

TEST_F(EmulatedControllerTest, WrongStatusReplacesByteZeroOfThatReplyOnly)
{
    // Index 1 is the second report, here the segment request. Only the reply is falsified: the
    // controller has taken the request, and the data report after it is accepted.
    controller->injectFault(1, Controller::Fault::status(0x42));
    exchange(startReport(105, { { true, bytes(62, 0) } }));
    const Report wrong = exchange(segmentReport(1));
    EXPECT_EQ(wrong.at(0), 0x42);
    EXPECT_EQ(exchange(dataReports(1, bytes(62, 0))[0]).at(0), Controller::Reply::segmentDone);
}

TEST_F(EmulatedControllerTest, SilenceLeavesOneReportUnanswered)
{
    controller->injectFault(0, Controller::Fault::silence());
    // Sent without exchange(), which would wait out its whole time-out for a reply that never
    // comes.
    ctrl.setData(startReport(105, {}).data(), 64);
    // The reply to the next report is the next input: nothing came for the first.
    EXPECT_EQ(exchange(finishReport()).at(0), Controller::Reply::finishDone);
    EXPECT_EQ(handler.count("input"), 1u);
}

TEST_F(EmulatedControllerTest, LateReplyComesAfterTheDelay)
{
    controller->injectFault(0, Controller::Fault::late(std::chrono::milliseconds(30)));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(startReport(105, {})).at(0), Controller::Reply::startOk);
    // Only a lower limit is checked, since a loaded machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
}

TEST_F(EmulatedControllerTest, UnplugInsteadOfReplying)
{
    controller->injectFault(1, Controller::Fault::unplug());
    exchange(startReport(105, {}));
    // No input will follow this report, so the test waits for the removal event instead.
    ctrl.setData(finishReport().data(), 64);
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.count("removal") == 1; }));
    EXPECT_EQ(handler.count("input"), 1u);
    EXPECT_FALSE(controller->isPlugged());
    // The report that triggered the unplugging was still received and recorded.
    EXPECT_EQ(controller->receivedReportCount(), 2u);
}

TEST_F(EmulatedControllerTest, RepliesOfOtherLengths)
{
    controller->injectFault(0, Controller::Fault::replyLength(8));
    controller->injectFault(1, Controller::Fault::replyLength(100));
    EXPECT_EQ(exchange(startReport(105, {})).size(), 8u);
    EXPECT_EQ(exchange(startReport(105, {})).size(), 64u); // cut by the link
}

TEST_F(EmulatedControllerTest, BurstOfUnsolicitedReportsBeforeTheReply)
{
    controller->injectFault(0, Controller::Fault::burst(3));
    ctrl.setData(startReport(105, {}).data(), 64);
    // Three unsolicited reports and then the reply. The second byte of the unsolicited ones counts
    // from 0, so the third carries 2.
    ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.count("input") == 4; }));
    EXPECT_EQ(lastInput(0).at(0), 0x5A);
    EXPECT_EQ(lastInput(2).at(1), 2);
    EXPECT_EQ(lastInput(3).at(0), Controller::Reply::startOk);
}

TEST_F(EmulatedControllerTest, LatencyDelaysEveryReply)
{
    controller->setLatency(std::chrono::milliseconds(5));
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        exchange(startReport(105, {}));
    // exchange() waits for each reply before the next report goes out, so the delays add up: 3
    // times 5 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(15));
}

TEST(EmulatedControllerCrc, IsCrc16Xmodem)
{
    // The digits 1 to 9 are the customary check input for CRC algorithms, and 0x31C3 is the result
    // for XMODEM. This variant starts from 0, hence 0 for no data.
    const uint8_t check[] = { '1', '2', '3', '4', '5', '6', '7', '8', '9' };
    EXPECT_EQ(EmulatedController::crc16(check, sizeof(check)), 0x31C3);
    EXPECT_EQ(EmulatedController::crc16(check, 0), 0);
}
