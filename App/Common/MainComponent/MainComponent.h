#pragma once

#include "includes/includes.h"
#include "FirmwareTransfer/FirmwareTransfer.h"
#include "HidHandler/HidHandler.h"
#include "Platform/SleepInhibitor.h"
#include "UpdateFile/UpdateFile.h"

#include <functional>
#include <memory>

class AlineButton;
class HidCtrl;
class LangLookAndFeel;
class ProgressLookAndFeel;
class TypefaceLookAndFeel;

// The main window's one component and the centre of the program.
//
// Its logic half keeps the updater's status, reacts to the buttons, the keys,
// the language box and the device events, hands status changes from any
// thread over to the message thread, and runs the firmware transfer
// (FirmwareTransfer) on its own worker thread.  Its visual half composes each
// status's screen in updateCtrl and draws it.
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    enum UpdaterStatus_t
    {
        STATUS_NONE = -1,
        STATUS_SELECT_LANGUAGE = 0,
        STATUS_NOT_CONNECTED = 1,
        STATUS_READY = 2,
        STATUS_UPDATING = 3,
        STATUS_COMPLETE = 4,
        STATUS_ERROR = 5,
        // Start found the controller claimed by another program (another
        // user's or session's instance, the command-line updater): nothing
        // was sent, and Start may be pressed again.
        STATUS_BUSY = 6
    };

    // Commands of the transfer and the controller's status codes.
    enum : unsigned char
    {
        CMD_START = FirmwareTransfer::CMD_START,
        CMD_SEGMENT = FirmwareTransfer::CMD_SEGMENT,
        CMD_FINISH = FirmwareTransfer::CMD_FINISH,
        CMD_DATA = FirmwareTransfer::CMD_DATA,
        RES_FINISH_BUSY = FirmwareTransfer::RES_FINISH_BUSY,
        RES_START_OK = FirmwareTransfer::RES_START_OK,
        RES_NEXT = FirmwareTransfer::RES_NEXT,
        RES_SEGMENT_DONE2 = FirmwareTransfer::RES_SEGMENT_DONE2,
        RES_FINISH_DONE = FirmwareTransfer::RES_FINISH_DONE,
        RES_SEGMENT_DONE = FirmwareTransfer::RES_SEGMENT_DONE
    };

    static constexpr int REPORT_SIZE = FirmwareTransfer::REPORT_SIZE;
    static constexpr int INPUT_REPORT_SIZE = 256;
    static constexpr int REPLY_TIMEOUT_MS = 10000;
    static constexpr int DATA_TIMEOUT_MS = 180000;
    static constexpr int FINISH_POLL_PAUSE_MS = 100;
    // A controller that stays busy finishing gets as long as a data reply.
    static constexpr int FINISH_BUSY_TIMEOUT_MS = DATA_TIMEOUT_MS;

    // What the program fixes and tests, benchmarks and the demo build vary:
    // where the update file lies, how long the transfer waits, and what
    // quitting does.  The program itself uses the defaults.
    struct Settings
    {
        juce::File updateFileDirectory;   // empty: the executable's directory
        int replyTimeoutMs = REPLY_TIMEOUT_MS;
        int dataTimeoutMs = DATA_TIMEOUT_MS;
        int finishPollPauseMs = FINISH_POLL_PAUSE_MS;
        int finishBusyTimeoutMs = FINISH_BUSY_TIMEOUT_MS;
        std::function<void()> quit;       // empty: ask the application to quit
        SleepInhibitor::Factory sleepInhibitor;   // empty: the platform's
    };

    MainComponent();
    explicit MainComponent(const Settings& settings);
    ~MainComponent() override;

    // juce::Component
    void paint(juce::Graphics& g) override;
    void resized() override;
    // Return presses the right-hand button, Escape the one that reads Cancel
    // or Close, Ctrl+Q is the Quit command; none of them while updating but
    // the Quit command.
    bool keyPressed(const juce::KeyPress& key) override;
    // juce::AsyncUpdater: applies the status requested last.
    void handleAsyncUpdate() override;
    // juce::Thread: the firmware transfer.
    void run() override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    // HidHandler
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void accessCallBack() override;

    // Requests a status from any thread; the message thread applies it.
    void setUpdateStatus(UpdaterStatus_t status);
    // The worker's end: STATUS_COMPLETE on success, else STATUS_ERROR.
    void setUpdateStatus(bool success);

    // Ends the worker and asks the application to quit.
    void quitSequence();
    // The application's Quit command (the window's close button, Ctrl+Q): asks
    // the application to quit; its shutdown ends the worker first.
    void quitCommand();

    // Validates the update file of that name: its payload size, or 0.
    int checkUPD(const juce::String& name, const unsigned char* id, int* version);
    static uint16_t calcCRC(const unsigned char* data, int length);

    // Read-only views for the screens' tests and tools.
    UpdaterStatus_t getStatus() const noexcept { return m_status; }
    int getDeviceType() const noexcept { return m_deviceType; }
    int getUpdateVersion() const noexcept { return m_updateVersion; }
    int getTotalSize() const noexcept { return m_totalSize; }
    int getDeviceVersion() const noexcept { return m_deviceVersion; }
    double getProgress() const noexcept { return m_progress.load(); }
    const juce::GlyphArrangement& getTextLayout() const noexcept { return m_textLayout; }
    juce::ComboBox* getLanguageBox() const noexcept { return m_pLangs; }
    juce::ProgressBar* getProgressBar() const noexcept { return m_pProgressBar; }
    AlineButton* getOkButton() const noexcept { return m_pOkButton; }
    AlineButton* getCancelButton() const noexcept { return m_pCancelButton; }

private:
    // Logic
    void updateSequence(UpdaterStatus_t status);
    void keepAwakeWhileUpdating();
    bool transferHasBegun() const;
    void clearInputReport();
    void startWorker();
    void endWorker();
    UpdaterStatus_t afterRefusedClaim() const;
    void loadUpdateFile();
    juce::File updateFile(const juce::String& name) const;
    FirmwareTransfer::Image updateImage() const;
    AlineButton* rightHandButton() const;
    AlineButton* cancelOrCloseButton() const;

    // Screens (message thread)
    void createWidgets();
    void deleteWidgets();
    void updateCtrl();
    void composeText(int locale, const juce::String& fontName);
    void updateWidgets(int locale, const juce::String& fontName);
    void updateButtons();
    void placeButtons();
    void addBlock(const juce::String& text, const juce::String& fontName, float size, int style, float x,
                  float y, float width);
    float belowText() const;
    juce::String deviceName() const;
    juce::String shutdownReason() const;
    void dispHowToUpdate(float x, float y, int locale, const juce::String& fontName, bool notRecognized);
    void dispHowToStart(float x, float y, int locale, const juce::String& fontName);
    void dispHowToAllow(float x, float y, int locale, const juce::String& fontName);
    void dispBusy(float x, float y, const juce::String& fontName);
    void addPanelBlock(const juce::String& blockText, const juce::String& fontName, float size, int style, float x,
                       float y, int lines, float minimumHorizontalScale);

    class TransferRelay;

    Settings m_settings;

    // Status
    UpdaterStatus_t m_status = STATUS_SELECT_LANGUAGE;   // message thread only
    UpdaterStatus_t m_pendingStatus = STATUS_NONE;       // guarded by m_statusLock
    juce::CriticalSection m_statusLock;
    bool m_workerStarted = false;                        // message thread only

    // The device's last input report (message thread).  The worker takes its
    // replies from the device link, not from here.
    unsigned char m_inputReport[INPUT_REPORT_SIZE] {};

    HidCtrl* m_pHidCtrl = nullptr;
    // Made when Start is pressed, for the controller held then.
    std::unique_ptr<FirmwareTransfer> m_pTransfer;
    uint64_t m_transferGeneration = 0;

    // Held while STATUS_UPDATING lasts (message thread only).
    std::unique_ptr<SleepInhibitor> m_pSleepInhibitor;

    // The update file, fixed at start-up.
    UpdateFile::Identity m_updateFileIdentity;
    int m_deviceType = 0;
    int m_updateVersion = -1;
    int m_totalSize = 0;
    uint32_t m_segmentSize[UpdateFile::SEGMENT_COUNT] {};
    uint16_t m_segmentCrc[UpdateFile::SEGMENT_COUNT] {};
    bool m_segmentWrite[UpdateFile::SEGMENT_COUNT] {};

    int m_deviceVersion = -1;

    // The worker writes the progress; the bar reads its own copy, which the
    // relay refreshes on the message thread.
    std::atomic<double> m_progress { 0.0 };
    double m_shownProgress = 0.0;
    std::unique_ptr<TransferRelay> m_pTransferRelay;

    // Screen
    juce::GlyphArrangement m_textLayout;
    TypefaceLookAndFeel* m_pTypefaceLookAndFeel = nullptr;
    LangLookAndFeel* m_pLangLookAndFeel = nullptr;
    juce::ComboBox* m_pLangs = nullptr;
    ProgressLookAndFeel* m_pProgressLookAndFeel = nullptr;
    juce::ProgressBar* m_pProgressBar = nullptr;
    AlineButton* m_pOkButton = nullptr;
    AlineButton* m_pCancelButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
