#include <gtest/gtest.h>

#include "Sleep/ConsoleSleepInhibitor.h"
#include "Sleep/WindowsSleepInhibitor.h"

#include <cstdio>
#include <string>
#include <vector>

// During an update the computer stays awake, and a shutdown is refused with
// the program's reason: what is asked of the system, when it is given back,
// and the window's answer to the end of the session.

namespace
{
// The program's application object as far as a shutdown reaches it.
class RecordingApplication : public juce::JUCEApplication
{
public:
    int quitRequests = 0;

    const juce::String getApplicationName() override { return "KVQSleepTest"; }
    const juce::String getApplicationVersion() override { return "0"; }
    void initialise(const juce::String&) override {}
    void shutdown() override {}
    void systemRequestedQuit() override { ++quitRequests; }
};

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

// A top-level window of the program, or a passing one such as a menu.
struct Window
{
    explicit Window(bool passing)
    {
        component.setSize(120, 80);
        component.addToDesktop(passing ? juce::ComponentPeer::windowIsTemporary
                                       : juce::ComponentPeer::windowHasTitleBar);
    }
    HWND handle() const { return static_cast<HWND>(component.getPeer()->getNativeHandle()); }

    juce::Component component;
};

LRESULT askToEndSession(HWND window)
{
    return ::SendMessageW(window, WM_QUERYENDSESSION, 0, 0);
}

std::string hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", value);
    return text;
}

class SleepInhibitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // JUCE asks whether the process is an application before it makes one.
        juce::JUCEApplicationBase::createInstance = noApplication;
    }
    void TearDown() override { juce::JUCEApplicationBase::createInstance = nullptr; }

    std::vector<std::string> calls;
    Window main { false };
    Window menu { true };

    // The system as the inhibitor sees it, writing down each call.
    WindowsSleepInhibitor::System recordingSystem()
    {
        WindowsSleepInhibitor::System system;
        system.setThreadExecutionState = [this](EXECUTION_STATE state) {
            calls.push_back("execution state " + hex(state));
            return static_cast<EXECUTION_STATE>(ES_CONTINUOUS);
        };
        system.createShutdownBlockReason = [this](HWND window, LPCWSTR reason) {
            calls.push_back(std::string(window == main.handle() ? "main" : "other") + " blocks shutdown: "
                            + juce::String(reason).toStdString());
            return TRUE;
        };
        system.destroyShutdownBlockReason = [this](HWND window) {
            calls.push_back(std::string(window == main.handle() ? "main" : "other") + " unblocks shutdown");
            return TRUE;
        };
        return system;
    }
};

const std::string keptAwake = "execution state " + hex(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
const std::string released = "execution state " + hex(ES_CONTINUOUS);
const juce::String reason = juce::String::fromUTF8("Mise \xc3\xa0 jour du KVQ-T5 en cours \xe2\x80\x94 \xe6\x9b\xb4\xe6\x96\xb0\xe4\xb8\xad");
} // namespace

TEST_F(SleepInhibitorTest, TakesItsRequestsAndGivesThemBackInOrder)
{
    {
        const WindowsSleepInhibitor inhibitor(reason, recordingSystem());
        // The program's window, not the menu, gives the reason word for word.
        EXPECT_EQ(calls, (std::vector<std::string> { keptAwake, "main blocks shutdown: " + reason.toStdString() }));
        calls.clear();
    }
    EXPECT_EQ(calls, (std::vector<std::string> { "main unblocks shutdown", released }));
}

TEST_F(SleepInhibitorTest, TheWindowRefusesTheEndOfTheSessionOnlyWhileHeld)
{
    RecordingApplication application;
    {
        const WindowsSleepInhibitor inhibitor(reason, recordingSystem());
        EXPECT_EQ(askToEndSession(main.handle()), FALSE);
        EXPECT_EQ(application.quitRequests, 0) << "JUCE would have quit in mid-update";
    }
    // JUCE answers again: it asks the application to quit.
    askToEndSession(main.handle());
    EXPECT_EQ(application.quitRequests, 1);
}

TEST_F(SleepInhibitorTest, AWindowThatGoesMeanwhileIsLetGoWithIt)
{
    auto window = std::make_unique<Window>(false);
    const auto handle = window->handle();
    auto inhibitor = std::make_unique<WindowsSleepInhibitor>(reason, recordingSystem());
    ASSERT_EQ(inhibitor->refusingWindows().size(), 2u);

    window.reset();
    EXPECT_FALSE(::IsWindow(handle));
    ASSERT_EQ(inhibitor->refusingWindows().size(), 1u);
    EXPECT_EQ(inhibitor->refusingWindows().front(), main.handle());
    calls.clear();
    inhibitor.reset();
    EXPECT_EQ(calls, (std::vector<std::string> { "main unblocks shutdown", released }));
}

// The system's own calls, as the program makes them (Wine implements
// the execution state but not the shutdown reason).
TEST_F(SleepInhibitorTest, TheSystemKeepsTheComputerAwakeWhileHeld)
{
    RecordingApplication application;
    {
        const auto inhibitor = SleepInhibitor::create(reason);
        // Setting the state that holds gives it back unchanged.
        EXPECT_EQ(::SetThreadExecutionState(WindowsSleepInhibitor::keepAwake), WindowsSleepInhibitor::keepAwake);
        EXPECT_EQ(askToEndSession(main.handle()), FALSE);
    }
    EXPECT_EQ(::SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
    askToEndSession(main.handle());
    EXPECT_EQ(application.quitRequests, 1);
}

// A program without windows (kvq-t5-update) refuses the end of the session
// through a hidden top-level window of its own, which only such windows
// hear, and keeps the computer awake, for as long as it holds the lock.
TEST(ConsoleSleepInhibitor, RefusesTheEndOfTheSessionThroughAHiddenWindowWhileHeld)
{
    HWND window = nullptr;
    {
        const auto inhibitor = SleepInhibitor::createForConsole("Updating");
        window = static_cast<const ConsoleSleepInhibitor&>(*inhibitor).window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(::GetAncestor(window, GA_PARENT), ::GetDesktopWindow()) << "a top-level window";
        EXPECT_FALSE(::IsWindowVisible(window));
        EXPECT_EQ(askToEndSession(window), FALSE);
        EXPECT_EQ(::SetThreadExecutionState(WindowsSleepInhibitor::keepAwake), WindowsSleepInhibitor::keepAwake);
    }
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(::SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}
