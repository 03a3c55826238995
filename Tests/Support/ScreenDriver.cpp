#include "ScreenDriver.h"
#include "TemporaryDirectory.h"

#include "MessageLoop.h"
#include "UpdateFileBuilder.h"

#include "AlineButton/AlineButton.h"
#include "UpdateFile/UpdateFile.h"

namespace
{
// Long enough for a loaded machine, short enough that a worker woken when
// the component ends leaves its finish exchange quickly.
constexpr int REPLY_TIMEOUT_MS = 1000;
// The updating screen waits on a data reply that never comes.
constexpr int DATA_TIMEOUT_MS = 10 * 60 * 1000;
constexpr int STEP_TIMEOUT_MS = 10000;

// One segment of exactly 100 data reports, so that the controller's
// percentage counts reports one by one.
constexpr int UPDATING_REPORTS = 100;

bool holdsStatus(MainComponent& component, MainComponent::UpdaterStatus_t status)
{
    return component.getStatus() == status;
}

// juce::ProgressBar creeps towards a new value on its own timer: whether its
// filling has reached `percent` (below 100) of its width, that is, differs
// there from the empty right-hand end.
bool progressBarShows(juce::ProgressBar& bar, int percent)
{
    const auto image = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
    const int row = image.getHeight() / 2;
    const int reached = image.getWidth() * percent / 100 - 3;
    return image.getPixelAt(reached, row) != image.getPixelAt(image.getWidth() - 4, row);
}
// Until the bar has stopped creeping (a few of its timer's ticks alike).
void settle(juce::ProgressBar& bar)
{
    auto before = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
    for (int tries = 0; tries < 50; ++tries)
    {
        MessageLoop::runFor(150);
        auto after = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
        juce::Image::BitmapData a(before, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData b(after, juce::Image::BitmapData::readOnly);
        bool same = true;
        for (int y = 0; y < a.height && same; ++y)
            same = std::memcmp(a.getLinePointer(y), b.getLinePointer(y), (size_t) (a.width * a.pixelStride)) == 0;
        if (same)
            return;
        before = after;
    }
}
} // namespace

constexpr ScreenDriver::Screen ScreenDriver::allScreens[];

ScreenDriver::ScreenDriver()
    : m_install(std::make_unique<HidAccess::ScopedInstall>(m_hid)),
      m_folder(TemporaryDirectory::create("kvq-screens"))
{
    m_window.setSize(CONTENT_WIDTH, CONTENT_HEIGHT);
}

ScreenDriver::~ScreenDriver()
{
    end();
    // The device link is finalised with the component: the backend may go.
    m_install.reset();
    m_folder.deleteRecursively();
}

const char* ScreenDriver::name(Screen screen)
{
    switch (screen)
    {
        case Screen::language: return "language";
        case Screen::fileError: return "file_error";
        case Screen::notConnected: return "not_connected";
        case Screen::noAccess: return "no_access";
        case Screen::ready: return "ready";
        case Screen::updating: return "updating";
        case Screen::complete: return "complete";
        case Screen::error: return "error";
        case Screen::busy: return "busy";
    }
    return "";
}

void ScreenDriver::end()
{
    m_component.reset();
    if (m_controller != nullptr)
        m_hid.unplug(m_controller);
    m_controller.reset();
    MessageLoop::flush();
}

bool ScreenDriver::fail(const juce::String& why)
{
    m_failure = why;
    return false;
}

void ScreenDriver::writeUpdateFile(Screen screen)
{
    const auto file = m_folder.getChildFile(UpdateFile::UPDATE_FILE_NAME);
    if (screen == Screen::fileError)
    {
        // A file that looks like an update file but whose first checksum is off.
        UpdateFileBuilder::sample().version(UPDATE_VERSION).storedCrc(0, 0x0BAD).writeTo(file);
        return;
    }
    auto builder = UpdateFileBuilder::sample().version(UPDATE_VERSION);
    if (screen == Screen::updating)
    {
        builder = UpdateFileBuilder().version(UPDATE_VERSION);
        builder.segment(0, UpdateFileBuilder::randomData(UPDATING_REPORTS * 62, 42));
    }
    builder.writeTo(file);
}

bool ScreenDriver::chooseLanguage(int language)
{
    auto* box = m_component->getLanguageBox();
    box->setSelectedId(language + 1, juce::sendNotificationSync);
    if (box->getSelectedId() != language + 1)
        return fail("language " + juce::String(language) + " is not offered");
    return true;
}

bool ScreenDriver::click(juce::Button* button, MainComponent::UpdaterStatus_t expected)
{
    if (! button->isVisible())
        return fail("the button " + button->getName() + " is hidden");
    button->triggerClick();
    if (! MessageLoop::runUntil([&] { return holdsStatus(*m_component, expected); }, STEP_TIMEOUT_MS))
        return fail("status " + juce::String((int) m_component->getStatus()) + " instead of "
                    + juce::String((int) expected));
    // A click shows the button held down until it has been drawn so and a
    // moment has passed; without a display the drawing is done here.
    if (button->isVisible())
        button->createComponentSnapshot(button->getLocalBounds());
    if (! MessageLoop::runUntil([&] { return button->getState() == juce::Button::buttonNormal; }, STEP_TIMEOUT_MS))
        return fail("the button " + button->getName() + " stays down");
    return true;
}

bool ScreenDriver::show(Screen screen, int language)
{
    end();
    m_failure.clear();
    writeUpdateFile(screen);

    const bool withController = screen == Screen::ready || screen == Screen::updating || screen == Screen::complete
                                || screen == Screen::error || screen == Screen::noAccess || screen == Screen::busy;
    if (withController)
    {
        m_controller = std::make_shared<EmulatedController>(EmulatedController::PRODUCT_ID, DEVICE_VERSION_NUMBER);
        m_controller->setOpenable(screen != Screen::noAccess);
        if (screen == Screen::updating)
            // Reports: start, segment 1, then data; the worker stops waiting
            // on the reply to the data report sent at UPDATING_PERCENT.
            m_controller->injectFault(2 + UPDATING_PERCENT, EmulatedController::Fault::silence());
        if (screen == Screen::error)
            m_controller->injectFault(0, EmulatedController::Fault::status(0x00));
        m_controller->setClaimedElsewhere(screen == Screen::busy);
        m_hid.plug(m_controller);
    }

    MainComponent::Settings settings;
    settings.updateFileDirectory = m_folder;
    settings.replyTimeoutMs = REPLY_TIMEOUT_MS;
    settings.dataTimeoutMs = DATA_TIMEOUT_MS;
    settings.finishPollPauseMs = 0;
    settings.quit = [] {};
    m_component = std::make_unique<MainComponent>(settings);
    m_window.addAndMakeVisible(*m_component);
    m_component->setBounds(m_window.getLocalBounds());
    MessageLoop::flush();

    if (! chooseLanguage(language))
        return false;
    if (screen == Screen::language)
        return true;

    const auto afterOk = screen == Screen::notConnected || screen == Screen::fileError || screen == Screen::noAccess
                             ? MainComponent::STATUS_NOT_CONNECTED
                             : MainComponent::STATUS_READY;
    if (! click(m_component->getOkButton(), afterOk))
        return false;

    switch (screen)
    {
        case Screen::updating:
            if (! click(m_component->getOkButton(), MainComponent::STATUS_UPDATING))
                return false;
            if (! MessageLoop::runUntil([&] { return m_component->getProgress() >= UPDATING_PERCENT / 100.0; },
                                        STEP_TIMEOUT_MS))
                return fail("the progress stays at " + juce::String(m_component->getProgress()));
            if (! MessageLoop::runUntil([&] { return progressBarShows(*m_component->getProgressBar(), UPDATING_PERCENT); },
                                        STEP_TIMEOUT_MS))
                return fail("the progress bar does not reach the progress");
            settle(*m_component->getProgressBar());
            return true;
        case Screen::complete:
            return click(m_component->getOkButton(), MainComponent::STATUS_COMPLETE);
        case Screen::error:
            return click(m_component->getOkButton(), MainComponent::STATUS_ERROR);
        case Screen::busy:
            return click(m_component->getOkButton(), MainComponent::STATUS_BUSY);
        default:
            return true;
    }
}

juce::Image ScreenDriver::snapshot(float scale)
{
    return m_component->createComponentSnapshot(m_component->getLocalBounds(), true, scale);
}
