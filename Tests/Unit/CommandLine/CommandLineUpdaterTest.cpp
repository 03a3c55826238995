#include <gtest/gtest.h>

#include "CommandLine/CommandLineUpdater.h"
#include "Loader/TxtLoader.h"

#include "MessageLoop.h"
#include "ScriptedConsole.h"
#include "TemporaryDirectory.h"
#include "UpdaterHarness.h"

// The commands status and update in the process: over the emulated
// controller, with a console of the test's and short time-outs.  What needs
// a process of its own (signals, terminals, exit statuses) is
// Tests/Cli/command_line_test.py's.

namespace
{
using Fault = EmulatedController::Fault;

// Notes when the computer was kept awake: how many reports the controller
// had received when the lock was taken and when it was given back.
struct AwakeRecord
{
    std::vector<std::pair<size_t, size_t>> spans;   // taken, given back
};

class RecordingInhibitor : public SleepInhibitor
{
public:
    RecordingInhibitor(AwakeRecord& record, const EmulatedDevice& device) : m_record(record), m_device(device)
    {
        m_record.spans.push_back({ device.receivedReportCount(), SIZE_MAX });
    }
    ~RecordingInhibitor() override { m_record.spans.back().second = m_device.receivedReportCount(); }

private:
    AwakeRecord& m_record;
    const EmulatedDevice& m_device;
};

class CommandLineUpdaterTest : public ::testing::Test
{
public:
    CommandLineUpdaterTest()
    {
        TxtLoader::getInstance()->setLocale(0);
        firmware.builder().writeTo(file);
        settings.defaultUpdateFile = file;
        settings.timing = { 5000, 5000, 1, 5000 };
        settings.sleepInhibitor = [this] { return std::make_unique<RecordingInhibitor>(awake, *controller); };
        hid.plug(controller);
        MessageLoop::flush();
    }

    ~CommandLineUpdaterTest() override
    {
        console.typed.signal();
        MessageLoop::runUntil([this] { return console.allAnswered(); });
        updater.reset();
        MessageLoop::flush();
        directory.deleteRecursively();
    }

    CommandLineUpdater& start(const char* arguments, const Interruption* interruption = nullptr)
    {
        const auto options = CommandLineOptions::parse(juce::StringArray::fromTokens(arguments, " ", ""));
        updater = std::make_unique<CommandLineUpdater>(console, options, settings, nullptr);
        updater->setInterruption(interruption);
        updater->start();
        return *updater;
    }

    bool runUntilFinished(int timeoutMs = 5000)
    {
        return MessageLoop::runUntil([this] { return updater->isFinished(); }, timeoutMs);
    }

    Firmware firmware = Firmware::withLengths({ 130, 0, 62, 300, 0, 0, 0, 7 });
    juce::File directory = TemporaryDirectory::create("kvq-cli");
    juce::File file = directory.getChildFile(UpdateFile::UPDATE_FILE_NAME);
    EmulatedHid hid;
    HidAccess::ScopedInstall useEmulatedDevices { hid };
    std::shared_ptr<EmulatedController> controller = std::make_shared<EmulatedController>();
    ScriptedConsole console;
    AwakeRecord awake;
    CommandLineUpdater::Settings settings;
    std::unique_ptr<CommandLineUpdater> updater;
};
} // namespace

TEST_F(CommandLineUpdaterTest, UpdatesTheControllerAndKeepsTheComputerAwakeMeanwhile)
{
    start("update --yes --json");
    ASSERT_TRUE(runUntilFinished());

    EXPECT_EQ(updater->outcome(), Outcome::complete);
    EXPECT_EQ(controller->receivedReports(), Conversation::whole(firmware));
    ASSERT_EQ(awake.spans.size(), 1u);
    EXPECT_EQ(awake.spans[0], std::make_pair(size_t { 0 }, controller->receivedReportCount()))
        << "awake from before the first report until after the last";

    // Programs read standard output, people standard error.
    const auto events = juce::StringArray::fromLines(console.output().trimEnd());
    EXPECT_TRUE(events[0].startsWith(R"({"event": "file")")) << events[0];
    EXPECT_TRUE(events[events.size() - 1].startsWith(R"({"event": "result", "exit": 0, "reason": "complete")"));
    EXPECT_TRUE(console.error().contains("The update of your version of the KVQ-T5 firmware is now complete."))
        << console.error();
}

// As the window's quit: at once, without the rest of the segment, with one
// finish report whose answer is not awaited.
TEST_F(CommandLineUpdaterTest, AnInterruptedTransferEndsAtOnceWithOneFinishReport)
{
    controller->injectFault(3, Fault::silence());
    start("update --yes");
    ASSERT_TRUE(MessageLoop::runUntil([this] { return controller->receivedReportCount() == 4; }));

    const auto interrupted = juce::Time::getMillisecondCounterHiRes();
    updater->interrupt();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - interrupted, 2000.0);

    EXPECT_EQ(updater->outcome(), Outcome::interrupted);
    auto expected = Conversation::firstReports(Conversation::whole(firmware), 4);
    expected.push_back(Conversation::finish());
    EXPECT_EQ(controller->receivedReports(), expected);
    EXPECT_TRUE(console.error().contains("stopped")) << "the failure line: " << console.error();
    ASSERT_EQ(awake.spans.size(), 1u);
    EXPECT_EQ(awake.spans[0].second, expected.size());
}

// Ctrl+C while the program starts, before its message loop runs to hear
// it: the controller, found at once, is not updated.
TEST_F(CommandLineUpdaterTest, AnInterruptionNotYetHeardKeepsTheTransferFromStarting)
{
    struct AlreadyRequested : Interruption
    {
        bool wasRequested() const override { return true; }
    } interruption;
    start("update --yes", &interruption);
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(updater->outcome(), Outcome::interrupted);
    EXPECT_EQ(controller->receivedReportCount(), 0u);
    EXPECT_TRUE(awake.spans.empty());
}

TEST_F(CommandLineUpdaterTest, AControllerUnpluggedWhileAskingIsNotUpdated)
{
    console.inputTerminal = true;
    console.outputIsTerminal = true;
    console.answer = "y";
    start("update");
    ASSERT_TRUE(console.output().contains("[y/N]")) << console.output();

    hid.unplug(controller);
    ASSERT_TRUE(runUntilFinished());
    console.typed.signal();
    MessageLoop::runFor(50);

    EXPECT_EQ(updater->outcome(), Outcome::notConnected);
    EXPECT_EQ(controller->receivedReportCount(), 0u);
    EXPECT_TRUE(awake.spans.empty());
}

// Output to a file, the person at the terminal: the question goes where they
// see it, and the file gets none of it.
TEST_F(CommandLineUpdaterTest, TheQuestionGoesWhereThePersonAnsweringSeesIt)
{
    console.inputTerminal = true;
    console.errorIsTerminal = true;
    console.answer = "n";
    start("update");
    EXPECT_TRUE(console.error().contains("[y/N]")) << console.error();
    EXPECT_FALSE(console.output().contains("[y/N]")) << console.output();

    console.typed.signal();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(updater->outcome(), Outcome::declined);
    EXPECT_EQ(controller->receivedReportCount(), 0u);
}
