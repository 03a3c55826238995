#include <gtest/gtest.h>

#include "AlineButton/AlineButton.h"
#include "Formatted/Formatted.h"
#include "Loader/StringId.h"
#include "Loader/TxtLoader.h"

#include "MessageLoop.h"
#include "UpdaterHarness.h"

// The updater's status machine with the real MainComponent over emulated
// devices: which screen follows which event, and how quitting ends things.

namespace
{
using Status = MainComponent::UpdaterStatus_t;
constexpr auto SELECT_LANGUAGE = MainComponent::STATUS_SELECT_LANGUAGE;
constexpr auto NOT_CONNECTED = MainComponent::STATUS_NOT_CONNECTED;
constexpr auto READY = MainComponent::STATUS_READY;
constexpr auto UPDATING = MainComponent::STATUS_UPDATING;
constexpr auto COMPLETE = MainComponent::STATUS_COMPLETE;
constexpr auto ERROR = MainComponent::STATUS_ERROR;
constexpr auto BUSY = MainComponent::STATUS_BUSY;

// The update file's version differs from the controller's (1.05), so that
// the version shown is seen to be the device's.
Firmware validFirmware()
{
    auto firmware = Firmware::withLengths({ 130, 0, 62, 7, 0, 0, 0, 0 });
    firmware.version = 106;
    return firmware;
}

juce::String layoutText(const MainComponent& component)
{
    juce::String text;
    auto layout = component.getTextLayout();
    for (int i = 0; i < layout.getNumGlyphs(); ++i)
        text += juce::String::charToString(layout.getGlyph(i).getCharacter());
    return text;
}

juce::String withoutSpace(const juce::String& text)
{
    return text.removeCharacters(" \t\r\n");
}

juce::String string(int id)
{
    return TxtLoader::getInstance()->getString((unsigned int) id);
}
} // namespace

//==============================================================================
// The language screen

struct LanguageScreenEvents
{
    const char* name;
    bool pluggedAtStart;
    std::vector<bool> plugEvents;   // true plug, false unplug
    Status afterOk;
    int deviceVersion;
};

void PrintTo(const LanguageScreenEvents& value, std::ostream* out)
{
    *out << value.name;
}

class LanguageScreen : public ::testing::TestWithParam<LanguageScreenEvents>
{
};

// Device events while the language is chosen change nothing on screen; OK
// then goes by the controller's presence at that moment.
TEST_P(LanguageScreen, DeviceEventsWaitAndOkGoesByThePresentState)
{
    const auto& events = GetParam();
    UpdaterHarness::Options options;
    options.plugController = events.pluggedAtStart;
    UpdaterHarness harness(validFirmware().builder(), options);

    for (bool plug : events.plugEvents)
    {
        plug ? harness.plug() : harness.unplug();
        EXPECT_EQ(harness.component().getStatus(), SELECT_LANGUAGE);
    }
    EXPECT_TRUE(harness.screenTrace().empty());

    harness.pressOk();
    EXPECT_EQ(harness.component().getStatus(), events.afterOk);
    EXPECT_EQ(harness.component().getDeviceVersion(), events.deviceVersion);
    // The request left behind by the events changes nothing afterwards.
    MessageLoop::flush();
    EXPECT_EQ(harness.component().getStatus(), events.afterOk);
}

INSTANTIATE_TEST_SUITE_P(
    Status, LanguageScreen,
    ::testing::Values(LanguageScreenEvents { "AbsentThroughout", false, {}, NOT_CONNECTED, -1 },
                      LanguageScreenEvents { "PresentThroughout", true, {}, READY, 105 },
                      LanguageScreenEvents { "PluggedIn", false, { true }, READY, 105 },
                      LanguageScreenEvents { "Unplugged", true, { false }, NOT_CONNECTED, -1 },
                      LanguageScreenEvents { "UnpluggedAndBack", true, { false, true }, READY, 105 },
                      LanguageScreenEvents { "PluggedAndGone", false, { true, false }, NOT_CONNECTED, -1 }),
    [](const ::testing::TestParamInfo<LanguageScreenEvents>& info) { return std::string(info.param.name); });

TEST(Status, ChoosingALanguageReloadsTheTextsAndKeepsTheScreen)
{
    UpdaterHarness harness(validFirmware().builder());
    auto* loader = TxtLoader::getInstance();
    auto* box = harness.component().getLanguageBox();
    const int other = loader->getLocale() == 1 ? 2 : 1; // French, or German

    const auto before = layoutText(harness.component());
    box->setSelectedId(other + 1, juce::sendNotificationSync);

    EXPECT_EQ(harness.component().getStatus(), SELECT_LANGUAGE);
    EXPECT_EQ(loader->getLocale(), other);
    EXPECT_NE(layoutText(harness.component()), before);
    EXPECT_TRUE(withoutSpace(layoutText(harness.component())).startsWith(withoutSpace(string(STR_LANG_TITLE))));
    EXPECT_EQ(harness.component().getCancelButton()->getButtonText(), string(STR_CANCEL));
    EXPECT_TRUE(box->isVisible());
}

//==============================================================================
// Presence of the controller

TEST(Status, NotConnectedAndReadyFollowTheControllerWithItsVersion)
{
    UpdaterHarness::Options options;
    options.plugController = false;
    UpdaterHarness harness(validFirmware().builder(), options);
    harness.pressOk();
    ASSERT_EQ(harness.component().getStatus(), NOT_CONNECTED);

    for (int round = 0; round < 2; ++round)
    {
        harness.plug();
        EXPECT_EQ(harness.component().getStatus(), READY);
        EXPECT_EQ(harness.component().getDeviceVersion(), 105);
        EXPECT_TRUE(harness.component().getOkButton()->isVisible());
        EXPECT_EQ(harness.component().getOkButton()->getButtonText(), string(STR_START));
        EXPECT_TRUE(layoutText(harness.component()).contains("1.05"));

        harness.unplug();
        EXPECT_EQ(harness.component().getStatus(), NOT_CONNECTED);
        EXPECT_EQ(harness.component().getDeviceVersion(), -1);
        EXPECT_FALSE(harness.component().getOkButton()->isVisible());
        EXPECT_EQ(harness.component().getCancelButton()->getButtonText(), string(STR_CLOSE));
    }
    EXPECT_EQ(harness.screenTrace(),
              (std::vector { NOT_CONNECTED, READY, NOT_CONNECTED, READY, NOT_CONNECTED }));
}

// The removal and the return both requested before the message thread
// handles the first: one update, and the screen never shows the
// controller missing.
TEST(Status, RemovalAndReturnBeforeTheyAreHandledShowReadyOnce)
{
    UpdaterHarness harness(validFirmware().builder());
    harness.pressOk();
    ASSERT_EQ(harness.component().getStatus(), READY);
    const auto trace = harness.screenTrace();

    harness.hid().unplug(harness.controllerPtr());
    harness.hid().plug(harness.controllerPtr());
    MessageLoop::flush();
    MessageLoop::flush();

    EXPECT_EQ(harness.component().getStatus(), READY);
    EXPECT_EQ(harness.component().getDeviceVersion(), 105);
    EXPECT_EQ(harness.screenTrace(), trace);
}

//==============================================================================
// An invalid update file

struct InvalidFile
{
    const char* name;
    std::function<UpdateFileBuilder()> file;
    bool written;
};

void PrintTo(const InvalidFile& value, std::ostream* out)
{
    *out << value.name;
}

class InvalidUpdateFile : public ::testing::TestWithParam<InvalidFile>
{
};

// The file error is shown after the language screen, and only quitting
// leaves it: the controller is never taken, whatever it does.
TEST_P(InvalidUpdateFile, ShowsTheFileErrorUntilQuit)
{
    UpdaterHarness::Options options;
    options.writeFile = GetParam().written;
    UpdaterHarness harness(GetParam().file(), options);
    EXPECT_EQ(harness.component().getDeviceType(), 0);
    EXPECT_FALSE(harness.hid().isOpen(harness.controller()));

    harness.pressOk();
    EXPECT_EQ(harness.component().getStatus(), NOT_CONNECTED);
    EXPECT_EQ(withoutSpace(layoutText(harness.component())), withoutSpace(string(STR_FILE_ERROR)));
    EXPECT_FALSE(harness.component().getOkButton()->isVisible());
    EXPECT_EQ(harness.component().getCancelButton()->getButtonText(), string(STR_OK));

    harness.unplug();
    harness.plug();
    harness.unplug();
    harness.plug();
    EXPECT_EQ(harness.component().getStatus(), NOT_CONNECTED);
    EXPECT_EQ(harness.component().getDeviceVersion(), -1);
    EXPECT_FALSE(harness.hid().isOpen(harness.controller()));
    EXPECT_EQ(harness.controller().receivedReportCount(), 0u);
    EXPECT_EQ(harness.quitCount(), 0);

    harness.pressCancel();
    EXPECT_EQ(harness.quitCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Status, InvalidUpdateFile,
    ::testing::Values(
        InvalidFile { "Missing", [] { return validFirmware().builder(); }, false },
        InvalidFile { "WrongChecksum", [] { return validFirmware().builder().storedCrc(2, 0xBEEF); }, true },
        InvalidFile { "OtherModel", [] { return validFirmware().builder().identifier(0, "KVQ-T4 "); }, true },
        // Nothing to transfer: a file of eight empty segments is refused at
        // start-up, so the worker never meets a total size of 0.
        InvalidFile { "EightEmptySegments", [] { return UpdateFileBuilder(); }, true }),
    [](const ::testing::TestParamInfo<InvalidFile>& info) { return std::string(info.param.name); });

//==============================================================================
// The final screens

class FinalStatus : public ::testing::TestWithParam<Status>
{
};

TEST_P(FinalStatus, IsNeverLeftAndOkQuits)
{
    UpdaterHarness harness(validFirmware().builder());
    if (GetParam() == ERROR)
        harness.controller().injectFault(0, EmulatedController::Fault::status(0xFA));
    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForFinalStatus());
    ASSERT_EQ(harness.component().getStatus(), GetParam());
    const auto trace = harness.screenTrace();

    harness.unplug();
    harness.plug();
    harness.unplug();
    EXPECT_EQ(harness.component().getStatus(), GetParam());
    EXPECT_EQ(harness.screenTrace(), trace);
    EXPECT_EQ(harness.quitCount(), 0);

    EXPECT_EQ(harness.component().getCancelButton()->getButtonText(), string(STR_OK));
    harness.pressCancel();
    EXPECT_EQ(harness.quitCount(), 1);
    EXPECT_EQ(harness.component().getStatus(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Status, FinalStatus, ::testing::Values(COMPLETE, ERROR));

//==============================================================================
// Quitting

struct QuitFrom
{
    const char* name;
    bool plugged;
    bool okFirst;     // leave the language screen first
    int expectedQuits;
};

void PrintTo(const QuitFrom& value, std::ostream* out)
{
    *out << value.name;
}

class QuitButton : public ::testing::TestWithParam<QuitFrom>
{
};

// Cancel and Close quit through the same road as the final screens' OK.
TEST_P(QuitButton, QuitsOnceAndChangesNothingElse)
{
    UpdaterHarness::Options options;
    options.plugController = GetParam().plugged;
    UpdaterHarness harness(validFirmware().builder(), options);
    if (GetParam().okFirst)
        harness.pressOk();
    const auto status = harness.component().getStatus();

    harness.pressCancel();
    EXPECT_EQ(harness.quitCount(), GetParam().expectedQuits);
    EXPECT_EQ(harness.component().getStatus(), status);
    EXPECT_EQ(harness.controller().receivedReportCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Status, QuitButton,
                         ::testing::Values(QuitFrom { "CancelOnTheLanguageScreen", true, false, 1 },
                                           QuitFrom { "CloseWhenNotConnected", false, true, 1 },
                                           QuitFrom { "CloseWhenReady", true, true, 1 }),
                         [](const ::testing::TestParamInfo<QuitFrom>& info) { return std::string(info.param.name); });

TEST(Status, StartPressedTwiceRunsOneTransfer)
{
    const auto firmware = validFirmware();
    UpdaterHarness harness(firmware.builder());
    harness.pressOk();
    ASSERT_EQ(harness.component().getStatus(), READY);

    auto* start = harness.component().getOkButton();
    harness.component().buttonClicked(start);
    harness.component().buttonClicked(start);
    start->triggerClick();
    ASSERT_TRUE(harness.waitForFinalStatus());

    EXPECT_EQ(harness.component().getStatus(), COMPLETE);
    EXPECT_EQ(harness.controller().receivedReports(), Conversation::whole(firmware));
    EXPECT_EQ(harness.quitCount(), 0);
}

// Start while another program updates the controller: nothing is sent, the
// busy screen offers Start again, and once that update has ended Start
// updates.  The controller going or coming meanwhile is followed as on the
// ready screen.
TEST(Status, BusyControllerOffersStartAgain)
{
    const auto firmware = validFirmware();
    UpdaterHarness harness(firmware.builder());
    harness.controller().setClaimedElsewhere(true);
    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(harness.waitForStatus(BUSY));
    EXPECT_EQ(harness.controller().receivedReportCount(), 0u);
    EXPECT_TRUE(harness.component().getOkButton()->isVisible());

    // Pressed again: another worker finds it busy too.
    harness.pressOk();
    ASSERT_TRUE(MessageLoop::runUntil([&] { return ! harness.workerRunning(); }, 5000));
    MessageLoop::flush();
    EXPECT_EQ(harness.component().getStatus(), BUSY);

    harness.unplug();
    ASSERT_TRUE(harness.waitForStatus(NOT_CONNECTED));
    harness.plug();
    ASSERT_TRUE(harness.waitForStatus(READY));

    harness.controller().setClaimedElsewhere(false);
    harness.pressOk();
    ASSERT_TRUE(harness.waitForFinalStatus());
    EXPECT_EQ(harness.component().getStatus(), COMPLETE);
    EXPECT_EQ(harness.controller().receivedReports(), Conversation::whole(firmware));
    EXPECT_EQ(harness.quitCount(), 0);
}

// A controller that stays silent on its 31st report, with a data time-out of
// a minute: whatever ends the transfer from outside must not wait for it.
struct SilentTransfer
{
    static constexpr size_t SILENT_REPORT = 30;

    SilentTransfer() : harness(firmware.builder(), longTimeOuts())
    {
        harness.controller().injectFault(SILENT_REPORT, EmulatedController::Fault::silence());
    }

    static UpdaterHarness::Options longTimeOuts()
    {
        UpdaterHarness::Options options;
        options.replyTimeoutMs = 60000;
        options.dataTimeoutMs = 60000;
        return options;
    }

    bool startAndWaitForTheSilence()
    {
        return harness.startTransfer() && MessageLoop::runUntil([this] {
                   return harness.controller().receivedReportCount() == SILENT_REPORT + 1;
               });
    }

    // What the controller must have heard: everything up to the silent
    // report, then one finish report.
    std::vector<EmulatedDevice::Report> expectedConversation() const
    {
        auto reports = Conversation::firstReports(Conversation::whole(firmware), SILENT_REPORT + 1);
        reports.push_back(Conversation::finish());
        return reports;
    }

    Firmware firmware = Firmware::withLengths({ 100 * 1024, 0, 0, 0, 0, 0, 0, 0 });
    UpdaterHarness harness;
};

double secondsOf(const std::function<void()>& action)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    action();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

// Quitting in the middle of a transfer ends the worker first, at once: the
// reply awaited is no longer awaited, the controller hears one finish report
// and nothing more, and the transfer ends in ERROR.
TEST(Status, QuitDuringTheTransferEndsTheWorkerAtOnce)
{
    SilentTransfer transfer;
    auto& harness = transfer.harness;
    ASSERT_TRUE(transfer.startAndWaitForTheSilence());

    // Far below the minute the silence would otherwise cost.
    EXPECT_LT(secondsOf([&] { harness.component().quitSequence(); }), 10.0);
    EXPECT_FALSE(harness.workerRunning());
    EXPECT_EQ(harness.quitCount(), 1);
    ASSERT_TRUE(harness.waitForStatus(ERROR));
    MessageLoop::runFor(20);
    EXPECT_EQ(harness.controller().receivedReports(), transfer.expectedConversation());
}

// The Quit command (close button, Ctrl+Q, SIGINT) asks the application to
// quit, whose shutdown destroys the component mid-transfer: the worker ends
// at once before the device link goes, with one finish report, and nothing
// is sent afterwards.
TEST(Status, QuitCommandDuringTheTransferEndsTheWorkerOnDestruction)
{
    SilentTransfer transfer;
    auto& harness = transfer.harness;
    ASSERT_TRUE(transfer.startAndWaitForTheSilence());

    harness.component().quitCommand();
    EXPECT_EQ(harness.quitCount(), 1);
    EXPECT_LT(secondsOf([&] { harness.destroyComponent(); }), 10.0);
    EXPECT_FALSE(harness.hid().isOpen(harness.controller()));
    MessageLoop::runFor(20);
    EXPECT_EQ(harness.controller().receivedReports(), transfer.expectedConversation());
}

// A click on the Start button, hidden while updating, that arrives then (a
// double click queued on Start) neither quits nor starts anything.
TEST(Status, HiddenStartClickedWhileUpdatingDoesNothing)
{
    SilentTransfer transfer;
    auto& harness = transfer.harness;
    ASSERT_TRUE(transfer.startAndWaitForTheSilence());
    ASSERT_TRUE(harness.waitForStatus(UPDATING));

    harness.component().getOkButton()->triggerClick();
    MessageLoop::flush();
    EXPECT_EQ(harness.quitCount(), 0);
    EXPECT_TRUE(harness.workerRunning());
    EXPECT_EQ(harness.controller().receivedReportCount(), SilentTransfer::SILENT_REPORT + 1);
    harness.component().quitSequence();
}

//==============================================================================
// Keys

enum class Screen
{
    language,
    notConnected,
    ready,
    complete,
    error,
    fileError
};

struct KeyCase
{
    const char* name;
    Screen screen;
    juce::KeyPress key;
    Status after;   // the status the key leads to
    int quits;
};

void PrintTo(const KeyCase& value, std::ostream* out)
{
    *out << value.name;
}

class Keys : public ::testing::TestWithParam<KeyCase>
{
protected:
    // Brings the harness to the screen (the final ones through a transfer,
    // the error one refused at the start).
    static bool reach(UpdaterHarness& harness, Screen screen)
    {
        if (screen == Screen::language)
            return true;
        if (screen == Screen::notConnected)
            harness.unplug();
        if (screen == Screen::error)
            harness.controller().injectFault(0, EmulatedController::Fault::status(0xFA));
        harness.pressOk();
        if (screen == Screen::complete || screen == Screen::error)
        {
            harness.pressOk();
            return harness.waitForFinalStatus();
        }
        return true;
    }
};

const juce::KeyPress returnKey(juce::KeyPress::returnKey);
const juce::KeyPress escapeKey(juce::KeyPress::escapeKey);

// Return presses the right-hand button, Escape the one that reads Cancel or
// Close (none on the screens whose one button reads OK).
TEST_P(Keys, PressTheScreensButtons)
{
    const auto& keyCase = GetParam();
    UpdaterHarness::Options options;
    options.writeFile = keyCase.screen != Screen::fileError;
    UpdaterHarness harness(validFirmware().builder(), options);
    ASSERT_TRUE(reach(harness, keyCase.screen));

    EXPECT_TRUE(harness.component().keyPressed(keyCase.key));
    MessageLoop::flush();
    if (keyCase.after == UPDATING)
    {
        ASSERT_TRUE(harness.waitForFinalStatus());
    }
    EXPECT_EQ(harness.component().getStatus(), keyCase.after == UPDATING ? COMPLETE : keyCase.after);
    EXPECT_EQ(harness.quitCount(), keyCase.quits);
}

INSTANTIATE_TEST_SUITE_P(
    Status, Keys,
    ::testing::Values(KeyCase { "ReturnOnTheLanguageScreen", Screen::language, returnKey, READY, 0 },
                      KeyCase { "EscapeOnTheLanguageScreen", Screen::language, escapeKey, SELECT_LANGUAGE, 1 },
                      KeyCase { "ReturnWhenNotConnected", Screen::notConnected, returnKey, NOT_CONNECTED, 1 },
                      KeyCase { "EscapeWhenNotConnected", Screen::notConnected, escapeKey, NOT_CONNECTED, 1 },
                      KeyCase { "ReturnWhenReadyStarts", Screen::ready, returnKey, UPDATING, 0 },
                      KeyCase { "EscapeWhenReady", Screen::ready, escapeKey, READY, 1 },
                      KeyCase { "ReturnOnTheCompleteScreen", Screen::complete, returnKey, COMPLETE, 1 },
                      KeyCase { "EscapeOnTheCompleteScreen", Screen::complete, escapeKey, COMPLETE, 0 },
                      KeyCase { "ReturnOnTheErrorScreen", Screen::error, returnKey, ERROR, 1 },
                      KeyCase { "EscapeOnTheErrorScreen", Screen::error, escapeKey, ERROR, 0 },
                      KeyCase { "ReturnOnTheFileErrorScreen", Screen::fileError, returnKey, NOT_CONNECTED, 1 },
                      KeyCase { "EscapeOnTheFileErrorScreen", Screen::fileError, escapeKey, NOT_CONNECTED, 0 }),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// While updating neither key does anything; Ctrl+Q, the Quit command, works
// on every screen, also then.
TEST(Status, KeysWhileUpdatingAndTheQuitCommand)
{
    SilentTransfer transfer;
    auto& harness = transfer.harness;
    ASSERT_TRUE(transfer.startAndWaitForTheSilence());
    ASSERT_TRUE(harness.waitForStatus(UPDATING));

    for (const auto& key : { returnKey, escapeKey })
        harness.component().keyPressed(key);
    MessageLoop::flush();
    EXPECT_EQ(harness.component().getStatus(), UPDATING);
    EXPECT_EQ(harness.quitCount(), 0);
    EXPECT_TRUE(harness.workerRunning());

    EXPECT_TRUE(harness.component().keyPressed(juce::KeyPress('q', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(harness.quitCount(), 1);
    EXPECT_FALSE(harness.component().keyPressed(juce::KeyPress('q', juce::ModifierKeys(), 'q')));
    EXPECT_EQ(harness.quitCount(), 1);
    harness.destroyComponent();
}

//==============================================================================
// A controller this user may not open

// The not-connected screen says the controller is there but this user may
// not use it, and names the device rule; access granted later takes the
// controller as an arrival does, without a replug.
TEST(Status, ControllerWithoutAccessIsShownAndTakenOnceAllowed)
{
    UpdaterHarness::Options options;
    options.plugController = false;
    UpdaterHarness harness(validFirmware().builder(), options);
    harness.controller().setOpenable(false);
    harness.plug();
    harness.pressOk();

    ASSERT_EQ(harness.component().getStatus(), NOT_CONNECTED);
    const auto noAccess = formatted(string(STR_NO_ACCESS).toRawUTF8(), "KVQ-T5");
    EXPECT_TRUE(withoutSpace(layoutText(harness.component())).contains(withoutSpace(noAccess)));
    EXPECT_TRUE(withoutSpace(layoutText(harness.component())).contains(withoutSpace(string(STR_HOWTO_ALLOW))));
    EXPECT_FALSE(layoutText(harness.component()).contains("[SHIFT]"));

    harness.controller().setOpenable(true);
    ASSERT_TRUE(harness.waitForStatus(READY));
    EXPECT_EQ(harness.component().getDeviceVersion(), 105);
    EXPECT_TRUE(harness.hid().isOpen(harness.controller()));
}

// The access screen follows such a controller's coming and going.
TEST(Status, AccessScreenFollowsTheControllerWithoutAccess)
{
    UpdaterHarness::Options options;
    options.plugController = false;
    UpdaterHarness harness(validFirmware().builder(), options);
    harness.pressOk();
    ASSERT_EQ(harness.component().getStatus(), NOT_CONNECTED);
    const auto noAccess = withoutSpace(formatted(string(STR_NO_ACCESS).toRawUTF8(), "KVQ-T5"));
    const auto notRecognized = withoutSpace(formatted(string(STR_NOT_RECOGNIZED).toRawUTF8(), "KVQ-T5"));
    EXPECT_TRUE(withoutSpace(layoutText(harness.component())).contains(notRecognized));

    harness.controller().setOpenable(false);
    harness.plug();
    EXPECT_TRUE(withoutSpace(layoutText(harness.component())).contains(noAccess));
    EXPECT_FALSE(withoutSpace(layoutText(harness.component())).contains(notRecognized));

    harness.unplug();
    EXPECT_EQ(harness.component().getStatus(), NOT_CONNECTED);
    EXPECT_TRUE(withoutSpace(layoutText(harness.component())).contains(notRecognized));
}
