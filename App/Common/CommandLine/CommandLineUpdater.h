#pragma once

#include "includes/includes.h"
#include "CommandLine/CommandLineOptions.h"
#include "CommandLine/JsonEvents.h"
#include "CommandLine/Outcome.h"
#include "CommandLine/ProgressLine.h"
#include "FirmwareTransfer/FirmwareTransfer.h"
#include "HidHandler/HidHandler.h"
#include "Platform/Console.h"
#include "Platform/Interruption.h"
#include "Platform/SleepInhibitor.h"

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class HidCtrl;

// The commands status and update of kvq-t5-update: the window program's
// engine without its window.  It checks the update file, looks for the
// controller through the same device link (HidCtrl over the platform's HID
// layer), and for update transfers the firmware with FirmwareTransfer on a
// worker thread, keeping the computer awake meanwhile, as the window does.
// A person reads its lines in their language; with --json a program reads
// JsonEvents on standard output instead.
//
// Runs on the message thread, whose loop must run for the device
// notifications; it tells its owner through `finished` when it is done.
class CommandLineUpdater : public HidHandler, private juce::Timer
{
public:
    struct Settings
    {
        juce::String programName = "kvq-t5-update";
        juce::File defaultUpdateFile;     // empty: KVQ-T5_UP.upd beside the executable
        FirmwareTransfer::Timing timing;  // the window program's, unless tests shorten them
        int progressIntervalMs = 100;     // ten redraws a second at most
        SleepInhibitor::Factory sleepInhibitor; // empty: the platform's for a console
        Settings();
    };

    using Finished = std::function<void(Outcome::Kind)>;

    CommandLineUpdater(Console& console, const CommandLineOptions& options, const Settings& settings,
                       Finished finished);
    ~CommandLineUpdater() override;

    // Where requests to stop come from, asked before the transfer begins.
    void setInterruption(const Interruption* interruption) { m_interruption = interruption; }
    // Begins the run; `finished` may be called within.
    void start();
    // A request to stop (Ctrl+C and the like): a transfer stops as the
    // window's quit stops it, anything before it at once.
    void interrupt();

    bool isFinished() const noexcept { return m_outcome.has_value(); }
    std::optional<Outcome::Kind> outcome() const noexcept { return m_outcome; }

    // HidHandler
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override {}
    void accessCallBack() override {}

private:
    enum class Phase
    {
        starting,
        waiting,     // for a controller to be plugged in
        asking,      // whether to update
        updating,
        done
    };

    bool checkUpdateFile();
    void lookForController();
    void waitForController();
    void timerCallback() override;
    void controllerHeld();
    void ask();
    void answered(bool gotLine, const juce::String& answer);
    void startTransfer();
    void transferBegun();
    void showProgress();
    void transferEnded(bool success);
    void finish(Outcome::Kind outcome, const juce::String& message = {}, const juce::String& failure = {});
    void finishWithoutController();

    // Lines for a person: on standard output, or standard error with --json.
    void say(const juce::String& line);
    void complain(const juce::String& line);
    Console::Stream humanStream() const;

    Console& m_console;
    const CommandLineOptions m_options;
    const Settings m_settings;
    const Finished m_finished;
    const Interruption* m_interruption = nullptr;
    std::unique_ptr<JsonEvents> m_json;

    Phase m_phase = Phase::starting;
    std::optional<Outcome::Kind> m_outcome;
    bool m_interrupted = false;
    juce::uint32 m_waitStarted = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    FirmwareTransfer::Image m_image;
    std::unique_ptr<HidCtrl> m_ctrl;
    uint64_t m_generation = 0;

    std::unique_ptr<FirmwareTransfer> m_transfer;
    std::atomic<double> m_progress { 0.0 };
    std::thread m_worker;
    std::unique_ptr<SleepInhibitor> m_sleepInhibitor;
    std::unique_ptr<ProgressLine> m_progressLine;
    int m_percentReported = -1;
    juce::int64 m_bytesToSend = 0;
};
