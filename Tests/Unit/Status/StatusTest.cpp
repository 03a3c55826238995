#include <gtest/gtest.h>

#include "AlineButton/AlineButton.h"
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

// Quitting in the middle of a transfer ends the worker first; a worker
// woken by the quit fails and the controller hears a finish poll at most.
TEST(Status, QuitDuringTheTransferEndsTheWorker)
{
    const auto firmware = Firmware::withLengths({ 100 * 1024, 0, 0, 0, 0, 0, 0, 0 });
    UpdaterHarness harness(firmware.builder());
    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(MessageLoop::runUntil([&] { return harness.controller().receivedReportCount() > 20; }));

    harness.component().quitSequence();
    EXPECT_FALSE(harness.workerRunning());
    EXPECT_EQ(harness.quitCount(), 1);
    ASSERT_TRUE(harness.waitForStatus(ERROR));

    const auto received = harness.controller().receivedReports();
    EXPECT_EQ(received.back(), Conversation::finish());
    EXPECT_LT(received.size(), Conversation::whole(firmware).size());
}

// The application's own Quit destroys the component mid-transfer: the worker
// ends before the device link goes, and nothing is sent afterwards.
TEST(Status, DestroyedDuringTheTransferStopsTheWorkerFirst)
{
    const auto firmware = Firmware::withLengths({ 100 * 1024, 0, 0, 0, 0, 0, 0, 0 });
    UpdaterHarness harness(firmware.builder());
    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(MessageLoop::runUntil([&] { return harness.controller().receivedReportCount() > 20; }));

    harness.destroyComponent();
    EXPECT_FALSE(harness.hid().isOpen(harness.controller()));
    const size_t sent = harness.controller().receivedReportCount();
    MessageLoop::runFor(50);
    EXPECT_EQ(harness.controller().receivedReportCount(), sent);
    EXPECT_LT(sent, Conversation::whole(firmware).size());
}
