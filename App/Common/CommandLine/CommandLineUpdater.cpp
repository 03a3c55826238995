#include "CommandLine/CommandLineUpdater.h"

#include "CommandLine/DeviceSnapshot.h"

#include "Formatted/Formatted.h"
#include "HidCtrl/HidCtrl.h"
#include "Loader/StringId.h"
#include "Loader/TxtLoader.h"
#include "MainComponent/MainComponent.h"
#include "OutsideText/OutsideText.h"
#include "Platform/DeviceRule.h"

#include <cmath>
#include <limits>

namespace
{
juce::String text(int id)
{
    return TxtLoader::getInstance()->getString((unsigned int) id);
}

juce::String withModel(int id)
{
    return formatted(text(id).toRawUTF8(), text(STR_MODEL).toRawUTF8());
}

juce::String versionLine(int id, int version, const juce::String& where)
{
    return formatted(text(id).toRawUTF8(), version / 100, version % 100) + " (" + where + ")";
}
} // namespace

CommandLineUpdater::Settings::Settings()
    : timing { MainComponent::REPLY_TIMEOUT_MS, MainComponent::DATA_TIMEOUT_MS, MainComponent::FINISH_POLL_PAUSE_MS,
               MainComponent::FINISH_BUSY_TIMEOUT_MS }
{
}

CommandLineUpdater::CommandLineUpdater(Console& console, const CommandLineOptions& options,
                                       const Settings& settings, Finished finished)
    : m_console(console), m_options(options), m_settings(settings), m_finished(std::move(finished))
{
    if (m_options.json)
        m_json = std::make_unique<JsonEvents>(m_console);
}

CommandLineUpdater::~CommandLineUpdater()
{
    *m_alive = false;
    stopTimer();
    if (m_transfer != nullptr)
        m_transfer->stop();
    if (m_worker.joinable())
        m_worker.join();
    m_sleepInhibitor.reset();
    if (m_ctrl != nullptr)
        m_ctrl->finalize();
}

//==============================================================================
// The update file

void CommandLineUpdater::start()
{
    // A question that no one can answer is wrong usage, said before the
    // file is read or a controller waited for.
    const bool mustAsk = m_options.command == CommandLineOptions::Command::update && ! m_options.yes;
    if (mustAsk && ! m_console.inputIsTerminal())
        return finish(Outcome::usage, text(STR_CLI_NEEDS_YES));
    if (checkUpdateFile())
        lookForController();
}

bool CommandLineUpdater::checkUpdateFile()
{
    const FilePath file = m_options.file.isNotEmpty()
                              ? FilePath(juce::File::getCurrentWorkingDirectory().getChildFile(m_options.file))
                              : (m_settings.defaultUpdateFile != juce::File()
                                     ? FilePath(m_settings.defaultUpdateFile)
                                     : UpdateFile::locate(UpdateFile::UPDATE_FILE_NAME));
    const juce::String path = file.toFile().getFullPathName();

    int version = -1;
    int size = 0;
    const auto opened = file.isEmpty() ? nullptr : RegularFile::open(file);
    const bool readable = opened != nullptr;
    if (readable)
        size = UpdateFile::check(file, UpdateFile::MODEL_ID, &version, m_image.segments, &m_image.identity);
    const bool valid = readable && UpdateFile::accepted(size, version);

    if (m_json != nullptr)
        m_json->file(path, valid, valid ? version : -1, readable ? opened->identity().size : -1);
    if (! valid)
    {
        const int why = ! file.toFile().exists() ? STR_CLI_FILE_MISSING : (! readable ? STR_CLI_FILE_NOT_REGULAR : -1);
        finish(Outcome::fileRefused, why >= 0 ? formatted(text(why).toRawUTF8(), path.toRawUTF8())
                                              : text(STR_FILE_ERROR) + " (" + path + ")");
        return false;
    }

    m_image.file = file;
    m_image.version = version;
    m_image.totalSize = size;
    m_bytesToSend = FirmwareTransfer::bytesToSend(m_image);
    say(versionLine(STR_UPDATE_VERSION, version, path));
    return true;
}

//==============================================================================
// The controller

void CommandLineUpdater::lookForController()
{
    if (m_options.device.isNotEmpty())
    {
        const auto named = DeviceSnapshot::take(HidAccess::get(), m_options.device).atWantedPath();
        if (named.has_value() && ! named->controller)
            return finish(Outcome::notAController,
                          formatted(text(STR_CLI_NOT_A_CONTROLLER).toRawUTF8(), m_options.device.toRawUTF8(),
                                    text(STR_MODEL).toRawUTF8()));
    }

    m_ctrl = std::make_unique<HidCtrl>();
    m_ctrl->setWantedPath(m_options.device);
    if (! m_ctrl->initialize(this, DeviceSnapshot::CONTROLLER_TYPE))
        return finish(Outcome::failed, "the device link could not be set up");

    if (m_ctrl->getState() != 0)
        controllerHeld();
    else if (m_options.wait)
        waitForController();
    else
        finishWithoutController();
}

// Until a controller arrives (matchingCallBack), or the limit has passed.  A
// controller this user may not open yet is waited for too: its rights may
// change (the device rule's effect comes just after the controller).
void CommandLineUpdater::waitForController()
{
    m_phase = Phase::waiting;
    say(withModel(STR_CLI_WAITING));
    // A limit beyond what a timer counts (24.8 days) is no limit.
    const double limitMs = m_options.waitSeconds * 1000.0;
    if (m_options.waitSeconds >= 0 && limitMs < (double) std::numeric_limits<int>::max())
        startTimer(juce::jmax(1, (int) std::lround(limitMs)));
}

void CommandLineUpdater::finishWithoutController()
{
    if (m_ctrl != nullptr && m_ctrl->isAccessDenied())
    {
        // As the not-connected screen says it, on one line.
        const auto rule = Platform::getDeviceRuleFile();
        finish(Outcome::accessDenied, withModel(STR_NO_ACCESS) + " " + text(STR_HOWTO_ALLOW) + " "
                                          + (rule != juce::File() ? rule.getFullPathName() : juce::String()));
        return;
    }
    finish(Outcome::notConnected, withModel(STR_NOT_CONNECTED));
}

void CommandLineUpdater::matchingCallBack()
{
    if (m_phase == Phase::waiting)
    {
        stopTimer();
        controllerHeld();
    }
}

// Before the transfer the run ends without the controller; during it the
// transfer learns of it itself.
void CommandLineUpdater::removalCallBack()
{
    if (m_phase == Phase::asking)
        finish(Outcome::notConnected, withModel(STR_NOT_CONNECTED));
}

void CommandLineUpdater::timerCallback()
{
    if (m_phase == Phase::waiting)
    {
        stopTimer();
        finishWithoutController();
    }
    else if (m_phase == Phase::updating)
    {
        // (Started by transferBegun, once the progress line is there.)
        showProgress();
    }
}

void CommandLineUpdater::controllerHeld()
{
    const int version = m_ctrl->getVersion();
    const juce::String path = m_ctrl->getPathText();
    if (m_json != nullptr)
        m_json->device(path, version);
    say(versionLine(STR_CURRENT_VERSION, version, path));

    if (m_options.command != CommandLineOptions::Command::update)
        finish(Outcome::ready);
    else if (m_options.yes)
        startTransfer();
    else
        ask();
}

// The answer is read on a thread of its own, so that the device's events
// and an interruption are heard meanwhile.
void CommandLineUpdater::ask()
{
    m_phase = Phase::asking;
    // Where the person who answers sees it, also when the output goes to a
    // file.
    const auto stream = m_console.isTerminal(humanStream()) ? humanStream() : Console::Stream::error;
    m_console.write(stream, text(STR_CLI_CONFIRM));
    std::thread([this, alive = m_alive, &console = m_console] {
        juce::String line;
        const bool got = console.readLine(line);
        juce::MessageManager::callAsync([this, alive, got, line] {
            if (*alive)
                answered(got, line);
        });
    }).detach();
}

void CommandLineUpdater::answered(bool gotLine, const juce::String& answer)
{
    if (m_phase != Phase::asking)
        return;
    const juce::String word = answer.trim().toLowerCase();
    if (! gotLine || (word != "y" && word != "yes"))
        return finish(Outcome::declined, text(STR_CLI_DECLINED));
    startTransfer();
}

//==============================================================================
// The transfer

void CommandLineUpdater::startTransfer()
{
    // A request that came while the message loop was not yet running (the
    // lookup can take the controller at once) has not been heard: it stops
    // the run here, before anything is sent.
    if (m_interruption != nullptr && m_interruption->wasRequested())
        return finish(Outcome::interrupted, text(STR_CLI_INTERRUPTED));

    m_phase = Phase::updating;
    m_generation = m_ctrl->getGeneration();
    m_transfer = std::make_unique<FirmwareTransfer>(*m_ctrl, m_image, m_settings.timing, m_progress);
    m_transfer->setProgramName(m_settings.programName.toStdString());

    const juce::String reason = withModel(STR_SHUTDOWN_REASON);
    m_sleepInhibitor = m_settings.sleepInhibitor ? m_settings.sleepInhibitor()
                                                 : SleepInhibitor::createForConsole(reason);
    // The transfer's answers go straight to the worker: the message thread
    // takes the controller's reports a few times a second only.
    m_ctrl->setInputBatching(true);

    m_worker = std::thread([this, transfer = m_transfer.get(), generation = m_generation, alive = m_alive] {
        // The claim first: a controller that another program is updating is
        // sent nothing, and this one does not say that it is updating it.
        if (transfer->claim(generation) == HidClaim::taken)
            juce::MessageManager::callAsync([this, alive] {
                if (*alive)
                    transferBegun();
            });
        const bool success = transfer->run(generation);
        juce::MessageManager::callAsync([this, alive, success] {
            if (*alive)
                transferEnded(success);
        });
    });
}

void CommandLineUpdater::transferBegun()
{
    if (m_phase != Phase::updating)
        return;
    say(withModel(STR_UPDATING));
    m_progressLine = std::make_unique<ProgressLine>(m_console, humanStream(), text(STR_CLI_BYTES),
                                                    text(STR_CLI_TIME_LEFT));
    startTimer(m_settings.progressIntervalMs);
}

void CommandLineUpdater::showProgress()
{
    m_ctrl->deliverBatchedInput();
    const int percent = (int) std::lround(m_progress.load() * 100.0);
    const juce::int64 bytes = m_transfer->confirmedBytes();
    m_progressLine->show(percent, bytes, m_bytesToSend, juce::Time::getMillisecondCounterHiRes() / 1000.0);
    if (m_json != nullptr && percent != m_percentReported)
        m_json->progress(percent, bytes, m_bytesToSend);
    m_percentReported = percent;
}

void CommandLineUpdater::transferEnded(bool success)
{
    // The worker's last act was to post this call: it is let go rather than
    // joined, since Windows ends a thread only once the I/O it issued has
    // ended, which a driver that ignores a cancellation delays for minutes.
    if (m_worker.joinable())
        m_worker.detach();
    stopTimer();
    if (m_progressLine != nullptr)
    {
        showProgress();
        m_progressLine->end();
    }
    m_ctrl->setInputBatching(false);
    // The computer may sleep only now: the worker wrote until it ended.
    m_sleepInhibitor.reset();

    const juce::String failure = OutsideText::toString(m_transfer->failureDescription());
    if (success)
        finish(Outcome::complete, withModel(STR_COMPLETE));
    else if (m_transfer->claimRefused())
        finish(Outcome::busy, withModel(STR_BUSY), failure);
    else if (m_interrupted)
        finish(Outcome::interrupted, text(STR_CLI_INTERRUPTED), failure);
    else
        finish(Outcome::transferFailed, text(STR_ERROR) + " " + text(STR_NOT_UPDATED), failure);
}

void CommandLineUpdater::interrupt()
{
    if (m_phase == Phase::done)
        return;
    if (m_phase != Phase::updating)
        return finish(Outcome::interrupted, text(STR_CLI_INTERRUPTED));

    // At once, without a partial segment: the controller hears one finish
    // report, and transferEnded follows.
    m_interrupted = true;
    m_transfer->stop();
}

//==============================================================================
// The end

void CommandLineUpdater::finish(Outcome::Kind outcome, const juce::String& message, const juce::String& failure)
{
    if (m_phase == Phase::done)
        return;
    m_phase = Phase::done;
    stopTimer();
    m_outcome = outcome;

    const bool success = Outcome::exitStatus(outcome) == 0;
    if (message.isNotEmpty())
        success ? say(message) : complain(message);
    // Support reads why a transfer failed in this line, as the window writes it.
    if (failure.isNotEmpty())
        m_console.write(Console::Stream::error, failure + "\n");
    if (m_json != nullptr)
        m_json->result(outcome, failure);
    if (m_finished)
        m_finished(outcome);
}

Console::Stream CommandLineUpdater::humanStream() const
{
    return m_json != nullptr ? Console::Stream::error : Console::Stream::output;
}

void CommandLineUpdater::say(const juce::String& line)
{
    m_console.write(humanStream(), line + "\n");
}

void CommandLineUpdater::complain(const juce::String& line)
{
    m_console.write(Console::Stream::error, m_settings.programName + ": " + line + "\n");
}
