#include <gtest/gtest.h>

#include "FirmwareTransfer/FirmwareTransfer.h"
#include "HidCtrl/HidCtrl.h"

#include "MessageLoop.h"
#include "PipeDevice.h"
#include "StandInBackend.h"
#include "TemporaryDirectory.h"
#include "UpdaterHarness.h"

#include <chrono>
#include <cstdio>
#include <future>

// Quitting while the controller takes no report: the whole road from the
// transfer's stop through HidCtrl and HidUtil to the write in progress, over
// the Windows device with a named pipe in the controller's place whose far
// end never reads.  Prints how long the quit took.
namespace
{
using namespace std::chrono_literals;

class NoHandler : public HidHandler
{
public:
    void removalCallBack() override {}
    void matchingCallBack() override {}
    void inputCallBack() override {}
};

FirmwareTransfer::Image imageIn(const juce::File& directory)
{
    const auto file = directory.getChildFile(UpdateFile::UPDATE_FILE_NAME);
    Firmware::withLengths({ 620, 0, 0, 0, 0, 0, 0, 0 }).builder().writeTo(file);
    FirmwareTransfer::Image image;
    image.file = file;
    image.totalSize =
        UpdateFile::check(file, UpdateFile::MODEL_ID, &image.version, image.segments, &image.identity);
    return image;
}
} // namespace

class QuitDuringAWrite : public ::testing::TestWithParam<bool>
{
};

TEST_P(QuitDuringAWrite, EndsTheTransferAtOnce)
{
    const bool driverIgnoresCancellations = GetParam();
    PipeDevice pipe(0);
    pipe.device->ignoresCancellations = driverIgnoresCancellations;
    StandInBackend backend({ pipe.device });
    HidAccess::ScopedInstall useStandIn(backend);
    NoHandler handler;
    HidCtrl ctrl;
    ASSERT_TRUE(ctrl.initialize(&handler, 1));
    ASSERT_EQ(ctrl.getState(), 1);

    const auto directory = TemporaryDirectory::create("kvq-quit");
    std::atomic<double> progress { 0.0 };
    FirmwareTransfer transfer(ctrl, imageIn(directory), { 10000, 180000, 100, 180000 }, progress);
    std::promise<bool> outcome;
    auto ended = outcome.get_future();
    std::thread worker([&] { outcome.set_value(transfer.run(ctrl.getGeneration())); });

    // The start is taken and accepted; the segment report is not taken, nor
    // the finish report that follows the quit.
    ASSERT_TRUE(pipe.awaitWaitingWrite()) << "the start report waits in the pipe";
    ASSERT_EQ(pipe.received().size(), PipeDevice::REPORT_LENGTH);
    ASSERT_TRUE(pipe.send({ 0x00, FirmwareTransfer::RES_START_OK }));
    ASSERT_TRUE(pipe.awaitWaitingWrite()) << "the segment report waits in the pipe";
    const auto quit = std::chrono::steady_clock::now();
    transfer.stop();
    const bool endedInTime = ended.wait_for(10s) == std::future_status::ready;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit);
    if (!endedInTime)
        pipe.disconnect(); // ends the write, so that the worker can be joined
    // Letting the device go, as the program does after the worker.
    ctrl.finalize();
    const auto closed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit);
    std::printf("quit during a write not taken, %s: worker ended after %lld ms, device let go after %lld ms\n",
                driverIgnoresCancellations ? "driver ignoring cancellations" : "cancellations honoured",
                (long long) took.count(), (long long) closed.count());

    worker.join();
    ASSERT_TRUE(endedInTime);
    EXPECT_FALSE(ended.get());
    EXPECT_EQ(transfer.failureDescription(),
              "KVQUpdateProgram: the update failed at segment 1: stopped: the program was quit; 0 of 620 bytes "
              "confirmed");
    MessageLoop::flush();
    directory.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P(WindowsHid, QuitDuringAWrite, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DriverIgnoringCancellations" : "Cancellable"; });
