#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "PipeDevice.h"

#include <functional>
#include <future>

// One device's report exchange over overlapped I/O, with a named pipe in the
// device's place (PipeDevice): the framing of reports, answers reaching the
// waiting sender, and ending, cancelling and losing the device while reads
// and writes are under way.
namespace
{
using namespace std::chrono_literals;

// What the holder of the device hears, and whether on the message thread.
struct Holder
{
    // Registers its own address and buffer with the device, so a Holder has to stay where it was
    // made; a copy would hear nothing.
    explicit Holder(HidDevice& device)
    {
        device.setInputReportCallback(buffer, sizeof(buffer), &Holder::input, this);
        device.setRemovalCallback(&Holder::removal, this);
    }

    static void input(void* context, int, void*, HidReportType, uint32_t, uint8_t* report, int64_t length)
    {
        auto* self = static_cast<Holder*>(context);
        // The length can exceed the buffer: for a report of 65 bytes, min(65, 64) copies 64, while
        // `lengths` keeps the 65.
        self->reports.emplace_back(report, report + std::min<int64_t>(length, sizeof(self->buffer)));
        self->lengths.push_back(length);
        // Accumulates: one call on a wrong thread keeps the flag set, whatever follows.
        self->offThread |= !juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    static void removal(void* context, int, void*)
    {
        auto* self = static_cast<Holder*>(context);
        ++self->removals;
        self->offThread |= !juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    uint8_t buffer[64] {};
    std::vector<std::vector<uint8_t>> reports;
    std::vector<int64_t> lengths;
    int removals = 0;
    bool offThread = false;
};

// Consecutive values that wrap after 0xFF: from 0xF3, index 12 holds 0xFF and index 13 holds 0x00.
// A shifted or swapped byte therefore shows in a comparison.
std::vector<uint8_t> bytes(size_t count, uint8_t first)
{
    std::vector<uint8_t> result(count);
    for (size_t i = 0; i < count; ++i)
        result[i] = static_cast<uint8_t>(first + i);
    return result;
}

// The report as it travels: ID first, then the payload, filled with zeros up to `length`. Eight
// payload bytes give nine used bytes and zeros after them. A longer payload would be cut.
std::vector<uint8_t> withId(uint8_t id, std::vector<uint8_t> payload, size_t length = PipeDevice::REPORT_LENGTH)
{
    payload.insert(payload.begin(), id);
    payload.resize(length, 0);
    return payload;
}

// The stop flag passed to wait(); it stays false, so that a wait ends by a reply, a closing or its
// time limit.
const std::atomic<bool> notStopped { false };
} // namespace

TEST(WindowsHidDevice, OutputReportsGoOutWholeWithTheReportIdFirst)
{
    struct Case
    {
        const char* what;
        uint32_t id;
        std::vector<uint8_t> payload;
        bool taken;
    };
    const Case cases[] = {
        { "a 64-byte report", 0, bytes(64, 0xF3), true },
        { "a shorter report, padded with zeros", 0, bytes(8, 0xF0), true },
        { "a numbered report", 5, bytes(64, 1), true },
        { "a report longer than the device's", 0, bytes(65, 1), false },
    };

    PipeDevice pipe;
    ASSERT_TRUE(pipe.start());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int result = pipe.device->write(c.id, c.payload.data(), c.payload.size(), {});
        EXPECT_EQ(result, c.taken ? HID_RESULT_SUCCESS : HID_RESULT_ERROR);
        if (c.taken)
        {
            EXPECT_EQ(pipe.received(), withId((uint8_t) c.id, c.payload));
        }
    }
    // The refused report sent nothing: the next report is the next thing out.
    const auto last = bytes(64, 0x40);
    ASSERT_EQ(pipe.device->write(0, last.data(), last.size(), {}), HID_RESULT_SUCCESS);
    EXPECT_EQ(pipe.received(), withId(0, last));
}

TEST(WindowsHidDevice, AnswersReachTheWaitingSenderAndTheHolderWithoutTheirReportId)
{
    PipeDevice pipe;
    Holder holder(*pipe.device);
    ASSERT_TRUE(pipe.start());

    const auto request = bytes(64, 0xF0);
    ASSERT_EQ(pipe.device->write(0, request.data(), request.size(), {}), HID_RESULT_SUCCESS);
    ASSERT_EQ(pipe.received().size(), PipeDevice::REPORT_LENGTH);
    const auto answer = bytes(64, 0xF8);
    ASSERT_TRUE(pipe.send(withId(0, answer)));

    // Straight from the reader: the message loop does not run meanwhile.
    std::vector<uint8_t> reply;
    ASSERT_EQ(pipe.device->replySlot().wait(reply, 5000, notStopped), HidReplySlot::Outcome::reply);
    EXPECT_EQ(reply, answer);
    EXPECT_TRUE(holder.reports.empty());

    // A numbered report keeps its ID, as hidraw gives it on Linux.
    const auto numbered = withId(3, bytes(64, 0x10));
    ASSERT_TRUE(pipe.send(numbered));
    ASSERT_TRUE(MessageLoop::runUntil([&] { return holder.reports.size() == 2; }));
    EXPECT_EQ(holder.reports[0], answer);
    EXPECT_EQ(holder.lengths[0], 64);
    EXPECT_EQ(holder.lengths[1], 65);
    EXPECT_EQ(holder.reports[1], std::vector<uint8_t>(numbered.begin(), numbered.begin() + 64));
    EXPECT_FALSE(holder.offThread);
}

// A write the device never takes, cut short each way it can be: it ends at
// once and says why.
TEST(WindowsHidDevice, APendingWriteEndsAtOnceWhenCutShort)
{
    struct Case
    {
        const char* what;
        std::function<void(PipeDevice&, std::atomic<bool>& stop)> cut;
        int result;
    };
    const Case cases[] = {
        { "its going announced", [](PipeDevice& pipe, std::atomic<bool>&) { pipe.device->abortWrite(); },
          HID_RESULT_GONE },
        { "the device let go", [](PipeDevice& pipe, std::atomic<bool>&) { pipe.device->close(); }, HID_RESULT_GONE },
        { "the sender stopping",
          [](PipeDevice& pipe, std::atomic<bool>& stop) {
              stop = true;
              pipe.device->interruptWrite();
          },
          HID_RESULT_INTERRUPTED },
    };
    const auto report = bytes(64, 0xF3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PipeDevice pipe(0);
        ASSERT_TRUE(pipe.start());
        std::atomic<bool> stop { false };
        auto writing = std::async(std::launch::async,
                                  [&] { return pipe.device->write(0, report.data(), report.size(), { 60000, &stop }); });
        ASSERT_TRUE(pipe.awaitWaitingWrite());

        c.cut(pipe, stop);
        ASSERT_EQ(writing.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(writing.get(), c.result);
    }

    // A stop that came first: nothing is sent.
    PipeDevice pipe;
    ASSERT_TRUE(pipe.start());
    const std::atomic<bool> stopped { true };
    EXPECT_EQ(pipe.device->write(0, report.data(), report.size(), { 60000, &stopped }), HID_RESULT_INTERRUPTED);
    EXPECT_TRUE(pipe.received(100).empty());
}

// A driver that never ends a cancelled I/O: the writer gives up within the
// cancellation bound, the I/O is kept until it really ends, the device takes
// nothing more, and letting it go does not wait for it.
TEST(WindowsHidDevice, AWriteWhoseCancellationNeverEndsHoldsNoOneUp)
{
    PipeDevice pipe(0);
    ASSERT_TRUE(pipe.start());
    pipe.device->ignoresCancellations = true;
    const size_t strandedBefore = OverlappedIo::strandedCount();
    const auto report = bytes(64, 0xF3);

    // Windows cancels what a thread issued when the thread ends: the writer
    // stays until the test is done.
    std::promise<int> written;
    std::promise<void> done;
    std::thread writer([&] {
        written.set_value(pipe.device->write(0, report.data(), report.size(), { 50 }));
        done.get_future().wait();
    });
    auto result = written.get_future();
    if (result.wait_for(10s) != std::future_status::ready)
    {
        pipe.disconnect(); // ends the write, so that the writer can be joined
        done.set_value();
        writer.join();
        FAIL() << "the write never returned";
    }
    const size_t stranded = OverlappedIo::strandedCount();
    const int refused = pipe.device->write(0, report.data(), report.size(), { 50 });
    auto closing = std::async(std::launch::async, [&] { pipe.device->close(); });
    const bool closed = closing.wait_for(10s) == std::future_status::ready;
    // The write ends when the far end takes the report at last.
    const auto received = pipe.received();
    done.set_value();
    writer.join();

    EXPECT_EQ(result.get(), HID_RESULT_ERROR);
    EXPECT_EQ(stranded, strandedBefore + 1);
    EXPECT_EQ(refused, HID_RESULT_ERROR) << "a device whose write never ended takes no report";
    EXPECT_TRUE(closed);
    EXPECT_EQ(received, withId(0, report));
    for (int i = 0; i < 500 && OverlappedIo::strandedCount() > strandedBefore; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(OverlappedIo::strandedCount(), strandedBefore) << "let go once it has ended";
}

TEST(WindowsHidDevice, AWriteNotTakenInTimeFailsAndArmsNoAnswer)
{
    PipeDevice pipe(0);
    ASSERT_TRUE(pipe.start());

    const auto report = bytes(64, 0xF3);
    EXPECT_EQ(pipe.device->write(0, report.data(), report.size(), { 50 }), HID_RESULT_ERROR);

    // What the device sends afterwards answers nothing that was sent.
    ASSERT_TRUE(pipe.send(withId(0, bytes(64, 0xF9))));
    std::vector<uint8_t> reply;
    EXPECT_EQ(pipe.device->replySlot().wait(reply, 200, notStopped), HidReplySlot::Outcome::timedOut);
}

TEST(WindowsHidDevice, ItsGoingEndsTheWaitForAnAnswerAtOnceAndReachesTheHolderOnce)
{
    PipeDevice pipe;
    Holder holder(*pipe.device);
    ASSERT_TRUE(pipe.start());

    const auto request = bytes(64, 0xF3);
    ASSERT_EQ(pipe.device->write(0, request.data(), request.size(), {}), HID_RESULT_SUCCESS);
    auto waiting = std::async(std::launch::async, [&] {
        std::vector<uint8_t> reply;
        return pipe.device->replySlot().wait(reply, 60000, notStopped);
    });

    pipe.disconnect();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), HidReplySlot::Outcome::closed);

    ASSERT_TRUE(MessageLoop::runUntil([&] { return holder.removals == 1; }));
    // Also announced by the system: the holder hears of it once.
    pipe.device->deliverRemoval(pipe.device->getCurrentSession());
    pipe.device->close();
    MessageLoop::flush();
    EXPECT_EQ(holder.removals, 1);
    EXPECT_FALSE(holder.offThread);
    EXPECT_EQ(pipe.device->write(0, request.data(), request.size(), {}), HID_RESULT_GONE);
}

TEST(WindowsHidDevice, OnceItsGoingIsAnnouncedNoReportGoesOut)
{
    PipeDevice pipe; // with room: the far end would take a report at once
    ASSERT_TRUE(pipe.start());
    pipe.device->abortWrite();

    const auto report = bytes(64, 0xF3);
    EXPECT_EQ(pipe.device->write(0, report.data(), report.size(), {}), HID_RESULT_GONE);
    EXPECT_TRUE(pipe.received(100).empty());
}

TEST(WindowsHidDevice, ClosingEndsThePendingReadAndIsNoRemoval)
{
    PipeDevice pipe;
    Holder holder(*pipe.device);
    ASSERT_TRUE(pipe.start());

    // The far end is still connected, so the read ends because of close() alone, and the holder
    // must not take that for a loss.
    pipe.device->close();
    MessageLoop::flush();
    EXPECT_EQ(holder.removals, 0);
    EXPECT_TRUE(holder.reports.empty());
    EXPECT_FALSE(pipe.device->isScheduled());
}

TEST(WindowsHidDevice, InterfacePathsMatchWhateverTheCase)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    // Besides case, the pairs cover a different last character, a path that is the beginning of
    // the other ("#1" and "#10") and an empty path.
    const Case cases[] = {
        { L"\\\\?\\hid#vid_bf19&pid_0004#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
          L"\\\\?\\HID#VID_BF19&PID_0004#7&1A2B&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}", true },
        { L"\\\\?\\hid#vid_bf19&pid_0004#1", L"\\\\?\\hid#vid_bf19&pid_0004#2", false },
        { L"\\\\?\\hid#vid_bf19&pid_0004#1", L"\\\\?\\hid#vid_bf19&pid_0004#10", false },
        { L"\\\\?\\hid#vid_bf19&pid_0004#1", L"", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Asked both ways round, as a comparison bounded by one side's length could accept a
        // prefix in one order only.
        EXPECT_EQ(WindowsHidDevice::samePath(c.a, c.b), c.same);
        EXPECT_EQ(WindowsHidDevice::samePath(c.b, c.a), c.same);
    }
}
