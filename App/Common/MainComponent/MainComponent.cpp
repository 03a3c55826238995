#include "MainComponent/MainComponent.h"

#include "AlineButton/AlineButton.h"
#include "CustomLookAndFeel/LangLookAndFeel.h"
#include "CustomLookAndFeel/ProgressLookAndFeel.h"
#include "CustomLookAndFeel/TypefaceLookAndFeel.h"
#include "Formatted/Formatted.h"
#include "HidCtrl/HidCtrl.h"
#include "Loader/ImageLoader.h"
#include "Loader/StringId.h"
#include "Loader/TxtLoader.h"
#include "OutsideText/OutsideText.h"
#include "Platform/DeviceRule.h"
#include "Platform/Diagnostic.h"
#include "Table/Table.h"

#include <algorithm>

namespace
{
const juce::Colour BackgroundColour(234, 234, 234);

constexpr int COMPONENT_WIDTH = 420;
constexpr int COMPONENT_HEIGHT = 170;
constexpr int BUTTON_WIDTH = 100;
constexpr int BUTTON_HEIGHT = 20;
constexpr float LINE_PITCH = 16.0f;
constexpr float MIN_HORIZONTAL_SCALE = 0.7f;
// JUCE squeezes a text onto fewer lines before it wraps it: blocks that may
// take several lines wrap once they would be squeezed below this.
constexpr float WRAPPING_HORIZONTAL_SCALE = 0.9f;
constexpr int PROGRESS_REFRESH_HZ = 30;

// Language indices whose layout differs.
constexpr int LOCALE_RUSSIAN = 6;
bool isChinese(int locale) { return locale == 8 || locale == 9; }
bool isKorean(int locale) { return locale == 10; }
bool isJapanese(int locale) { return locale == 11; }
bool isEastAsian(int locale) { return isChinese(locale) || isKorean(locale) || isJapanese(locale); }

// The controller's buttons named in the update-mode instructions.
const char* const SHIFT_BUTTON = "SHIFT";
const char* const SYNC_BUTTON = "SYNC";

juce::String text(int id) { return TxtLoader::getInstance()->getString((unsigned int) id); }
} // namespace

// While a transfer is shown, brings what the other threads did to the
// message thread a few times a second: the worker's progress into the value
// the progress bar reads, and the controller's reports, which come in batches
// then (the worker has its answers already).
class MainComponent::TransferRelay : public juce::Timer
{
public:
    explicit TransferRelay(MainComponent& owner) : m_owner(owner) {}

    void timerCallback() override
    {
        m_owner.m_shownProgress = m_owner.m_progress.load();
        if (m_owner.m_pHidCtrl != nullptr)
            m_owner.m_pHidCtrl->deliverBatchedInput();
    }

private:
    MainComponent& m_owner;
};

//==============================================================================
// Construction and destruction

MainComponent::MainComponent() : MainComponent(Settings {})
{
}

MainComponent::MainComponent(const Settings& settings)
    : juce::Thread("MainComponent"),
      m_settings(settings),
      m_pTransferRelay(std::make_unique<TransferRelay>(*this))
{
    // Fonts first: every text below is measured with the platform's typefaces.
    m_pTypefaceLookAndFeel = new TypefaceLookAndFeel();
    m_pTypefaceLookAndFeel->makeDefault();
    TxtLoader::createInstance();
    ImageLoader::createInstance();
    createWidgets();

    loadUpdateFile();

    clearInputReport();

    m_pHidCtrl = new HidCtrl();
    m_pHidCtrl->initialize(this, m_deviceType);

    setSize(COMPONENT_WIDTH, COMPONENT_HEIGHT);
}

MainComponent::~MainComponent()
{
    // No worker may outlive the members it uses.
    endWorker();
    // Only then may the computer sleep: the worker wrote until it ended.
    m_pSleepInhibitor.reset();
    cancelPendingUpdate();
    m_pTransferRelay->stopTimer();

    deleteWidgets();

    m_pTransfer.reset();
    if (m_pHidCtrl != nullptr)
    {
        m_pHidCtrl->finalize();
        delete m_pHidCtrl;
        m_pHidCtrl = nullptr;
    }

    ImageLoader::releaseInstance();
    TxtLoader::releaseInstance();

    delete m_pTypefaceLookAndFeel;
    m_pTypefaceLookAndFeel = nullptr;
}

void MainComponent::createWidgets()
{
    auto* loader = TxtLoader::getInstance();

    m_pLangLookAndFeel = new LangLookAndFeel();
    m_pLangs = new juce::ComboBox("langs");
    addAndMakeVisible(m_pLangs);
    m_pLangs->setLookAndFeel(m_pLangLookAndFeel);
    m_pLangs->addListener(this);
    m_pLangs->setWantsKeyboardFocus(false);
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        if (loader->isLocale((unsigned int) i))
            m_pLangs->addItem(loader->getLang((unsigned int) i), i + 1);
    m_pLangs->setSelectedId(loader->getLocale() + 1, juce::dontSendNotification);

    m_pProgressLookAndFeel = new ProgressLookAndFeel();
    m_pProgressBar = new juce::ProgressBar(m_shownProgress);
    addAndMakeVisible(m_pProgressBar);
    m_pProgressBar->setLookAndFeel(m_pProgressLookAndFeel);
    m_pProgressBar->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(61, 61, 61));
    m_pProgressBar->setColour(juce::ProgressBar::backgroundColourId, juce::Colour(8, 8, 8));

    for (auto** button : { &m_pOkButton, &m_pCancelButton })
    {
        *button = new AlineButton(button == &m_pOkButton ? "OK" : "Cancel");
        addAndMakeVisible(*button);
        (*button)->addListener(this);
        (*button)->setStyle(1);
        // The keys press the buttons through keyPressed, which the window
        // hands on: a button with the focus would take Return for itself.
        (*button)->setWantsKeyboardFocus(false);
        (*button)->setColour(juce::TextButton::buttonColourId, BackgroundColour);
        (*button)->setColour(juce::TextButton::buttonOnColourId, BackgroundColour);
    }
}

void MainComponent::deleteWidgets()
{
    // Widgets before the looks they use.
    delete m_pLangs;
    m_pLangs = nullptr;
    delete m_pProgressBar;
    m_pProgressBar = nullptr;
    delete m_pOkButton;
    m_pOkButton = nullptr;
    delete m_pCancelButton;
    m_pCancelButton = nullptr;
    delete m_pLangLookAndFeel;
    m_pLangLookAndFeel = nullptr;
    delete m_pProgressLookAndFeel;
    m_pProgressLookAndFeel = nullptr;
}

//==============================================================================
// The update file

int MainComponent::checkUPD(const juce::String& name, const unsigned char* id, int* version)
{
    UpdateFile::Segments segments;
    const int size = UpdateFile::check(updateFile(name), id, version, segments, &m_updateFileIdentity);
    std::copy(std::begin(segments.size), std::end(segments.size), m_segmentSize);
    std::copy(std::begin(segments.crc), std::end(segments.crc), m_segmentCrc);
    std::copy(std::begin(segments.write), std::end(segments.write), m_segmentWrite);
    return size;
}

uint16_t MainComponent::calcCRC(const unsigned char* data, int length)
{
    return UpdateFile::calcCRC(data, length);
}

void MainComponent::loadUpdateFile()
{
    int version = -1;
    const int size = checkUPD(UpdateFile::UPDATE_FILE_NAME, UpdateFile::MODEL_ID, &version);
    const bool valid = UpdateFile::accepted(size, version);
    m_deviceType = valid ? 1 : 0;
    m_updateVersion = valid ? version : -1;
    m_totalSize = valid ? size : 0;
}

// Beside the executable, unless the settings name another directory.
juce::File MainComponent::updateFile(const juce::String& name) const
{
    return m_settings.updateFileDirectory == juce::File() ? UpdateFile::locate(name)
                                                          : m_settings.updateFileDirectory.getChildFile(name);
}

// What the transfer sends: the file validated at start-up, and nothing else.
FirmwareTransfer::Image MainComponent::updateImage() const
{
    FirmwareTransfer::Image image;
    image.file = updateFile(UpdateFile::UPDATE_FILE_NAME);
    image.identity = m_updateFileIdentity;
    image.version = m_updateVersion;
    image.totalSize = m_totalSize;
    std::copy(std::begin(m_segmentSize), std::end(m_segmentSize), image.segments.size);
    std::copy(std::begin(m_segmentCrc), std::end(m_segmentCrc), image.segments.crc);
    std::copy(std::begin(m_segmentWrite), std::end(m_segmentWrite), image.segments.write);
    return image;
}

//==============================================================================
// Status

void MainComponent::setUpdateStatus(UpdaterStatus_t status)
{
    const juce::ScopedLock lock(m_statusLock);
    m_pendingStatus = status;
    triggerAsyncUpdate();
}

void MainComponent::setUpdateStatus(bool success)
{
    setUpdateStatus(success ? STATUS_COMPLETE : STATUS_ERROR);
}

void MainComponent::handleAsyncUpdate()
{
    // Device events do not change the language screen; their request waits.
    if (m_status == STATUS_SELECT_LANGUAGE)
        return;

    const juce::ScopedLock lock(m_statusLock);
    if (m_pendingStatus != STATUS_NONE)
        updateSequence(m_pendingStatus);
    m_pendingStatus = STATUS_NONE;
}

void MainComponent::updateSequence(UpdaterStatus_t status)
{
    // An invalid update file keeps its error screen; the final screens stay.
    if (m_status != STATUS_SELECT_LANGUAGE && m_deviceType == 0)
        return;
    if (m_status == STATUS_COMPLETE || m_status == STATUS_ERROR)
        return;

    m_status = status == STATUS_BUSY ? afterRefusedClaim() : status;
    // The worker that found the controller busy has ended; a new press of
    // Start begins another.
    if (status == STATUS_BUSY)
        m_workerStarted = false;
    keepAwakeWhileUpdating();
    m_pHidCtrl->setInputBatching(m_status == STATUS_UPDATING);
    updateCtrl();
}

// A transfer cut short by the computer's sleep leaves the controller without
// working firmware.  Every change of status passes here, so the lock is taken
// on entering STATUS_UPDATING and let go on leaving it for either final
// status; the destructor lets it go on quitting.
void MainComponent::keepAwakeWhileUpdating()
{
    if (m_status != STATUS_UPDATING)
        m_pSleepInhibitor.reset();
    else if (m_pSleepInhibitor == nullptr)
        m_pSleepInhibitor = m_settings.sleepInhibitor ? m_settings.sleepInhibitor()
                                                      : SleepInhibitor::create(shutdownReason());
}

// From the press of Start on, replies and device events belong to the
// worker, also before its request for STATUS_UPDATING has been applied:
// otherwise the controller's first reply, or a device event, could arrive in
// STATUS_READY and be lost.
bool MainComponent::transferHasBegun() const
{
    return m_status == STATUS_UPDATING || m_workerStarted;
}

void MainComponent::buttonClicked(juce::Button* button)
{
    if (button == m_pOkButton)
    {
        if (m_status == STATUS_SELECT_LANGUAGE)
        {
            const bool held = m_pHidCtrl->getState() != 0;
            m_deviceVersion = held ? m_pHidCtrl->getVersion() : -1;
            updateSequence(held ? STATUS_READY : STATUS_NOT_CONNECTED);
        }
        else if ((m_status == STATUS_READY || m_status == STATUS_BUSY) && m_deviceType != 0)
        {
            if (! m_workerStarted)
                startWorker();
        }
        else if (m_status == STATUS_UPDATING)
        {
            // Hidden while updating; a click queued before it was hidden
            // (a double click on Start) must not quit in mid-transfer.
        }
        else
        {
            quitSequence();
        }
    }
    else if (button == m_pCancelButton)
    {
        quitSequence();
    }
}

void MainComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box != m_pLangs)
        return;

    auto* loader = TxtLoader::getInstance();
    const int index = box->getSelectedId() - 1;
    if (index >= 0 && index < LANGUAGE_COUNT && index != loader->getLocale())
        loader->setLocale((unsigned int) index);
    updateCtrl();
}

// During a transfer the worker learns of a removal or an arrival itself: its
// exchanges are bound to the controller it began with.  The screen stays
// until the transfer has ended.
void MainComponent::removalCallBack()
{
    m_deviceVersion = -1;
    if (! transferHasBegun())
        setUpdateStatus(STATUS_NOT_CONNECTED);
}

void MainComponent::matchingCallBack()
{
    m_deviceVersion = m_pHidCtrl->getVersion();
    if (! transferHasBegun())
        setUpdateStatus(STATUS_READY);
}

void MainComponent::inputCallBack()
{
    const unsigned char* data = m_pHidCtrl->getData();
    const int length = std::min(m_pHidCtrl->getLength(), INPUT_REPORT_SIZE);
    if (data != nullptr && length > 0)
        std::memcpy(m_inputReport, data, (size_t) length);
}

// A controller this user may not open came or went: the not-connected screen
// says so.
void MainComponent::accessCallBack()
{
    if (m_status == STATUS_NOT_CONNECTED)
        updateCtrl();
}

void MainComponent::clearInputReport()
{
    std::memset(m_inputReport, 0, sizeof(m_inputReport));
}

void MainComponent::startWorker()
{
    // A worker that found the controller busy may still be returning.
    stopThread(-1);
    m_transferGeneration = m_pHidCtrl->getGeneration();
    const FirmwareTransfer::Timing timing { m_settings.replyTimeoutMs, m_settings.dataTimeoutMs,
                                            m_settings.finishPollPauseMs, m_settings.finishBusyTimeoutMs };
    m_pTransfer = std::make_unique<FirmwareTransfer>(*m_pHidCtrl, updateImage(), timing, m_progress);
    m_workerStarted = true;
    startThread();
}

// Quick in every case: the transfer stops waiting for the controller, sends
// it at most one finish report and ends.
void MainComponent::endWorker()
{
    if (m_pTransfer != nullptr)
        m_pTransfer->stop();
    stopThread(-1);
}

// While the worker found the controller claimed, the device events were
// its own: a controller that went meanwhile is not offered again.
MainComponent::UpdaterStatus_t MainComponent::afterRefusedClaim() const
{
    return m_pHidCtrl->getState() != 0 ? STATUS_BUSY : STATUS_NOT_CONNECTED;
}

void MainComponent::quitSequence()
{
    endWorker();
    quitCommand();
}

void MainComponent::quitCommand()
{
    if (m_settings.quit)
        m_settings.quit();
    else if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress('q', juce::ModifierKeys::ctrlModifier, 0))
    {
        quitCommand();
        return true;
    }

    const bool returnKey = key == juce::KeyPress(juce::KeyPress::returnKey);
    const bool escapeKey = key == juce::KeyPress(juce::KeyPress::escapeKey);
    if (! returnKey && ! escapeKey)
        return false;

    if (auto* button = returnKey ? rightHandButton() : cancelOrCloseButton())
        button->triggerClick();
    return true;
}

// The button in the right-hand place, if the screen shows one.
AlineButton* MainComponent::rightHandButton() const
{
    if (m_pOkButton->isVisible())
        return m_pOkButton;
    return m_pCancelButton->isVisible() ? m_pCancelButton : nullptr;
}

// The second button where it reads Cancel or Close; where it reads OK (the
// final and the update-file error screens) Escape presses nothing.
AlineButton* MainComponent::cancelOrCloseButton() const
{
    const bool readsCancelOrClose =
        m_status == STATUS_SELECT_LANGUAGE
        || (m_deviceType != 0
            && (m_status == STATUS_NOT_CONNECTED || m_status == STATUS_READY || m_status == STATUS_BUSY));
    return readsCancelOrClose && m_pCancelButton->isVisible() ? m_pCancelButton : nullptr;
}

//==============================================================================
// The transfer (worker thread)

void MainComponent::run()
{
    // The claim comes before the updating screen: a controller that another
    // program is updating is sent nothing, and the user may try again.
    if (m_pTransfer->claim(m_transferGeneration) == HidClaim::busy)
    {
        Platform::writeDiagnosticLine(OutsideText::toString(m_pTransfer->failureDescription()));
        setUpdateStatus(STATUS_BUSY);
        return;
    }

    setUpdateStatus(STATUS_UPDATING);
    const bool success = m_pTransfer->run(m_transferGeneration);
    // Support can tell a cable fault from a firmware refusal by this line.
    if (! success)
        Platform::writeDiagnosticLine(OutsideText::toString(m_pTransfer->failureDescription()));
    setUpdateStatus(success);
}

//==============================================================================
// The screens (message thread)

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(BackgroundColour);

    const bool showsWarning = (m_status != STATUS_SELECT_LANGUAGE && m_deviceType == 0)
                              || m_status == STATUS_NOT_CONNECTED || m_status == STATUS_ERROR
                              || m_status == STATUS_BUSY;
    if (showsWarning)
        if (auto* image = ImageLoader::getInstance()->getImage(0))
            g.drawImage(*image, 20, 15, 64, 64, 0, 0, image->getWidth(), image->getHeight(), false);

    g.setColour(juce::Colours::black);
    m_textLayout.draw(g);
}

void MainComponent::resized()
{
    updateCtrl();
    const int y = (getHeight() - 20) / 2;
    m_pLangs->setBounds(20, y, getWidth() - 40, 20);
    m_pProgressBar->setBounds(20, y, getWidth() - 40, 20);
    placeButtons();
}

void MainComponent::updateCtrl()
{
    auto* loader = TxtLoader::getInstance();
    const juce::String fontName = loader->getFont();
    juce::Font::setFallbackFontName(fontName);

    if (auto* parent = getParentComponent())
        parent->setName(text(STR_TITLE));

    m_textLayout.clear();
    const int locale = loader->getLocale();
    composeText(locale, fontName);
    updateWidgets(locale, fontName);
    repaint();
}

juce::String MainComponent::deviceName() const
{
    return text(m_deviceType + 1);
}

// Why the computer should not shut down now, for the system to show.
juce::String MainComponent::shutdownReason() const
{
    const juce::String device = deviceName();
    return formatted(text(STR_SHUTDOWN_REASON).toRawUTF8(), device.toRawUTF8());
}

// One block of text: fitted into the rest of the component below y, on as
// many 13-pixel lines as that leaves.
void MainComponent::addBlock(const juce::String& blockText, const juce::String& fontName, float size, int style,
                             float x, float y, float width)
{
    const float height = (float) getHeight() - y;
    const int lines = (int) (height / 13.0f);
    m_textLayout.addFittedText(juce::Font(fontName, size, style), blockText, x, y, width, height,
                               juce::Justification::topLeft, lines, MIN_HORIZONTAL_SCALE);
}

// The bottom of the last glyph laid out so far, whitespace included, whatever
// its width.  A block's closing line breaks are such glyphs, and a typeface
// may give them no width (Windows' GDI has no glyph for a control
// character): the layout's bounding box of that glyph would be empty then,
// putting the next block at the top.
float MainComponent::belowText() const
{
    if (m_textLayout.getNumGlyphs() == 0)
        return 0.0f;
    return (m_textLayout.end() - 1)->getBounds().getBottom();
}

void MainComponent::composeText(int locale, const juce::String& fontName)
{
    const float W = (float) getWidth();
    const juce::String device = deviceName();
    const char* name = device.toRawUTF8();
    constexpr int plain = juce::Font::plain;
    constexpr int bold = juce::Font::bold;

    if (m_status == STATUS_SELECT_LANGUAGE)
    {
        addBlock(text(STR_LANG_TITLE) + "\n\n", fontName, 13, bold, 20, 20, W - 40);
        addBlock(text(STR_SELECT_LANG), fontName, 13, plain, 40, belowText(), W - 60);
    }
    else if (m_deviceType == 0)
    {
        addBlock(text(STR_FILE_ERROR), fontName, 13, plain, 105, 20, W - 125);
    }
    else if (m_status == STATUS_NOT_CONNECTED)
    {
        if (m_pHidCtrl != nullptr && m_pHidCtrl->isAccessDenied())
            dispHowToAllow(105, 20, locale, fontName);
        else
            dispHowToUpdate(105, 20, locale, fontName, true);
    }
    else if (m_status == STATUS_READY)
    {
        addBlock(formatted(text(STR_UPDATES_VERSION).toRawUTF8(), name) + "\n\n", fontName, 13, bold, 20, 20,
                 W - 40);
        dispHowToStart(40, locale == LOCALE_RUSSIAN ? 20 + 31 : 20 + 16, locale, fontName);
        const auto versions =
            formatted(text(STR_CURRENT_VERSION).toRawUTF8(), m_deviceVersion / 100, m_deviceVersion % 100) + "\n"
            + formatted(text(STR_UPDATE_VERSION).toRawUTF8(), m_updateVersion / 100, m_updateVersion % 100);
        const float size = (isChinese(locale) || isJapanese(locale)) ? 10.0f : 13.0f;
        addBlock(versions, fontName, size, plain, 60, belowText() + 5, W - 60);
    }
    else if (m_status == STATUS_UPDATING)
    {
        addBlock(formatted(text(STR_UPDATING).toRawUTF8(), name) + "\n\n", fontName, 13, bold, 20, 20, W - 40);
        addBlock(text(STR_PLEASE_WAIT), fontName, 13, plain, 40, belowText(), W - 60);
    }
    else if (m_status == STATUS_COMPLETE)
    {
        addBlock(formatted(text(STR_COMPLETE).toRawUTF8(), name), fontName, 13, plain, 20, 20, W - 40);
    }
    else if (m_status == STATUS_ERROR)
    {
        addBlock(text(STR_ERROR) + "\n", fontName, 13, plain, 105, 20, W - 125);
        dispHowToUpdate(105, 20, locale, fontName, false);
    }
    else if (m_status == STATUS_BUSY)
    {
        dispBusy(105, 20, fontName);
    }
}

void MainComponent::updateWidgets(int locale, const juce::String& fontName)
{
    const bool choosingLanguage = m_status == STATUS_SELECT_LANGUAGE;
    m_pLangs->setVisible(choosingLanguage);
    if (choosingLanguage)
    {
        m_pLangs->setSelectedId(locale + 1, juce::dontSendNotification);
        m_pLangs->resized();
    }

    const bool updating = m_status == STATUS_UPDATING;
    m_pProgressBar->setVisible(updating);
    if (updating)
    {
        m_pTransferRelay->timerCallback();
        m_pTransferRelay->startTimerHz(PROGRESS_REFRESH_HZ);
    }
    else
    {
        m_pTransferRelay->stopTimer();
    }

    m_pOkButton->setFont(fontName);
    m_pCancelButton->setFont(fontName);
    updateButtons();
    placeButtons();
}

void MainComponent::updateButtons()
{
    auto show = [](AlineButton* button, int textId)
    {
        button->setVisible(true);
        button->setButtonText(text(textId));
    };

    if (m_status == STATUS_SELECT_LANGUAGE)
    {
        show(m_pOkButton, STR_OK);
        show(m_pCancelButton, STR_CANCEL);
    }
    else if (m_deviceType == 0 || m_status == STATUS_COMPLETE || m_status == STATUS_ERROR)
    {
        m_pOkButton->setVisible(false);
        show(m_pCancelButton, STR_OK);
    }
    else if (m_status == STATUS_NOT_CONNECTED)
    {
        m_pOkButton->setVisible(false);
        show(m_pCancelButton, STR_CLOSE);
    }
    else if (m_status == STATUS_READY || m_status == STATUS_BUSY)
    {
        show(m_pOkButton, STR_START);
        show(m_pCancelButton, STR_CLOSE);
    }
    else if (m_status == STATUS_UPDATING)
    {
        m_pOkButton->setVisible(false);
        m_pCancelButton->setVisible(false);
    }
}

// The primary button takes the right-hand place; the second button moves
// there when it stands alone.
void MainComponent::placeButtons()
{
    const int right = getWidth() - 120;
    const int left = getWidth() - 230;
    const int y = getHeight() - 40;
    if (m_pOkButton->isVisible())
    {
        m_pOkButton->setBounds(right, y, BUTTON_WIDTH, BUTTON_HEIGHT);
        m_pCancelButton->setBounds(left, y, BUTTON_WIDTH, BUTTON_HEIGHT);
    }
    else
    {
        m_pCancelButton->setBounds(right, y, BUTTON_WIDTH, BUTTON_HEIGHT);
    }
}

//==============================================================================
// Instruction panels

namespace
{
struct PanelLayout
{
    float size;             // font size of the instruction lines
    int connectLines;       // step 1
    int updateModeLines;    // step 2
    int sentenceLines;      // the ready screen's update-mode sentence
    bool nameLast;          // the device name fills the last placeholder
};

PanelLayout panelLayout(int locale)
{
    PanelLayout layout;
    layout.size = (isChinese(locale) || isJapanese(locale)) ? 10.0f : 13.0f;
    layout.connectLines = (isChinese(locale) || isKorean(locale)) ? 1 : 2;
    layout.nameLast = isEastAsian(locale);
    const bool threeLineStep = locale == 0 || locale == 3 || locale == 5 || locale == 7;
    layout.updateModeLines = layout.nameLast ? 2 : (threeLineStep ? 3 : 4);
    layout.sentenceLines = isChinese(locale) ? 1 : ((isKorean(locale) || isJapanese(locale) || locale == 0) ? 2 : 3);
    return layout;
}

juce::String updateModeText(int id, const PanelLayout& layout, const char* name)
{
    const juce::String format = text(id);
    return layout.nameLast ? formatted(format.toRawUTF8(), SHIFT_BUTTON, SYNC_BUTTON, name)
                           : formatted(format.toRawUTF8(), name, SHIFT_BUTTON, SYNC_BUTTON);
}
} // namespace

void MainComponent::addPanelBlock(const juce::String& blockText, const juce::String& fontName, float size,
                                  int style, float x, float y, int lines, float minimumHorizontalScale)
{
    const float width = (float) getWidth() - (x + 15);
    m_textLayout.addFittedText(juce::Font(fontName, size, style), blockText, x, y, width, LINE_PITCH * (float) lines,
                               juce::Justification::topLeft, lines, minimumHorizontalScale);
}

void MainComponent::dispHowToUpdate(float x, float y, int locale, const juce::String& fontName, bool notRecognized)
{
    const auto layout = panelLayout(locale);
    const juce::String device = deviceName();
    const char* name = device.toRawUTF8();
    auto add = [&](const juce::String& blockText, float size, int style, int lines)
    { addPanelBlock(blockText, fontName, size, style, x, y, lines, MIN_HORIZONTAL_SCALE); };

    if (notRecognized)
        add(formatted(text(STR_NOT_RECOGNIZED).toRawUTF8(), name), 13.0f, juce::Font::bold, 1);
    y += LINE_PITCH;

    add(formatted(text(STR_HOWTO_CONNECT).toRawUTF8(), name), layout.size, juce::Font::plain, layout.connectLines);
    y += layout.size * (float) layout.connectLines + 3;

    add(updateModeText(STR_HOWTO_UPDATE_MODE, layout, name), layout.size, juce::Font::plain,
        layout.updateModeLines);
    y += layout.size * (float) layout.updateModeLines + 3;

    // Shown as stored: this text is no format.
    add(text(STR_HOWTO_RESTART), layout.size, juce::Font::plain, 1);
}

// The not-connected screen when the controller is there but this user may
// not open it: what that means, and the device rule to install, by its full
// path on a line of its own.  Each block starts below the last, however many
// lines it took; these wrap before they squeeze much.
void MainComponent::dispHowToAllow(float x, float y, int locale, const juce::String& fontName)
{
    const auto layout = panelLayout(locale);
    addPanelBlock(formatted(text(STR_NO_ACCESS).toRawUTF8(), deviceName().toRawUTF8()), fontName, 13.0f,
                  juce::Font::bold, x, y, 2, WRAPPING_HORIZONTAL_SCALE);
    addPanelBlock(text(STR_HOWTO_ALLOW), fontName, layout.size, juce::Font::plain, x, belowText() + 4, 4,
                  WRAPPING_HORIZONTAL_SCALE);

    const auto rule = Platform::getDeviceRuleFile();
    if (rule != juce::File())
        addPanelBlock(rule.getFullPathName(), fontName, layout.size, juce::Font::plain, x, belowText() + 4, 1,
                      MIN_HORIZONTAL_SCALE);
}

// Another program is updating the controller: who, and how to try again.
// Both blocks wrap rather than squeeze, each below the last.
void MainComponent::dispBusy(float x, float y, const juce::String& fontName)
{
    addPanelBlock(formatted(text(STR_BUSY).toRawUTF8(), deviceName().toRawUTF8()), fontName, 13.0f,
                  juce::Font::bold, x, y, 2, WRAPPING_HORIZONTAL_SCALE);
    addPanelBlock(text(STR_BUSY_RETRY), fontName, 13.0f, juce::Font::plain, x, belowText() + 4, 4,
                  WRAPPING_HORIZONTAL_SCALE);
}

void MainComponent::dispHowToStart(float x, float y, int locale, const juce::String& fontName)
{
    const float width = (float) getWidth() - (x + 20);
    const auto layout = panelLayout(locale);
    const int lines = layout.sentenceLines;
    m_textLayout.addFittedText(juce::Font(fontName, layout.size, juce::Font::plain),
                               updateModeText(STR_START_UPDATE_MODE, layout, deviceName().toRawUTF8()), x, y,
                               width, LINE_PITCH * (float) lines, juce::Justification::topLeft, lines,
                               MIN_HORIZONTAL_SCALE);
}
