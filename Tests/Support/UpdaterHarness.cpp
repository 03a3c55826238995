/*
 * Runs a real MainComponent against an emulated controller and works out separately which reports
 * that controller should receive. A Firmware is the common source: builder() turns it into the
 * update file, Conversation::whole() into the expected reports. The harness writes the file and
 * plugs the controller in, if asked to, before it creates the component. From then on button
 * listeners record the statuses passed through, and the controller samples the progress at each
 * output report. Both refer to the component, so they are detached before it is destroyed.
 */
#include "UpdaterHarness.h"
#include "TemporaryDirectory.h"

#include "AlineButton/AlineButton.h"

#include "MessageLoop.h"

//==============================================================================
// Firmware

Firmware Firmware::withLengths(const std::array<size_t, SEGMENT_COUNT>& lengths)
{
    // A seed for each segment, so that segments of equal length do not simply repeat each other.
    Firmware firmware;
    for (int k = 0; k < SEGMENT_COUNT; ++k)
        firmware.segments[(size_t) k] = UpdateFileBuilder::randomData(lengths[(size_t) k], 7000u + (uint32_t) k);
    return firmware;
}

UpdateFileBuilder Firmware::builder() const
{
    UpdateFileBuilder file;
    file.version(version);
    for (int k = 0; k < SEGMENT_COUNT; ++k)
        file.segment(k, segments[(size_t) k], write[(size_t) k]);
    return file;
}

// Counts the segments that are not to be written as well, unlike dataReportCount().
uint32_t Firmware::totalSize() const
{
    size_t total = 0;
    for (auto& segment : segments)
        total += segment.size();
    return (uint32_t) total;
}

size_t Firmware::dataReportCount() const
{
    size_t count = 0;
    // Rounds up for each segment on its own, as a report never carries data of two segments: 62
    // bytes take one report, 63 take two, 0 take none.
    for (int k = 0; k < SEGMENT_COUNT; ++k)
        if (write[(size_t) k])
            count += (segments[(size_t) k].size() + 61) / 62;
    return count;
}

//==============================================================================
// Conversation

namespace Conversation
{
namespace
{
constexpr size_t reportSize = 64;
constexpr size_t dataPerReport = 62;

// Overwrites bytes of a report that already has its full size; `at` + `bytes` must stay within it.
void putLittleEndian(Report& report, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        report[at + (size_t) i] = (uint8_t) (value >> (8 * i));
}
} // namespace

Report start(const Firmware& firmware)
{
    Report report(reportSize, 0);
    report[0] = 0xF0;
    // Twelve bits of version: the upper eight, then the lower four in the
    // upper nibble.
    report[2] = (uint8_t) ((firmware.version >> 4) & 0xFF);
    // Version 123 is 0x07B: byte 2 becomes 0x07 and byte 3 becomes 0xB0.
    report[3] = (uint8_t) ((firmware.version & 0x0F) << 4);
    putLittleEndian(report, 4, firmware.totalSize(), 3);
    for (int k = 0; k < Firmware::SEGMENT_COUNT; ++k)
    {
        // Six bytes for each segment from byte 7 on: the second starts at 13, and the eighth ends
        // at 54, inside the 64-byte report.
        const size_t at = 7 + 6 * (size_t) k;
        const auto& bytes = firmware.segments[(size_t) k];
        // Segments are numbered from 1 here, and the top bit says whether to write: the third is
        // 0x83, or 0x03 if it is skipped.
        report[at] = (uint8_t) ((k + 1) | (firmware.write[(size_t) k] ? 0x80 : 0));
        putLittleEndian(report, at + 1, (uint32_t) bytes.size(), 3);
        putLittleEndian(report, at + 4, UpdateFileBuilder::bitwiseCrc(bytes.data(), bytes.size()), 2);
    }
    return report;
}

Report segment(int number)
{
    Report report(reportSize, 0);
    report[0] = 0xF1;
    report[1] = (uint8_t) number;
    return report;
}

// Empty data gives no report at all. The last report is filled up with zeros and carries no count:
// 63 bytes make one full report and one with a single data byte.
std::vector<Report> data(int number, const std::vector<unsigned char>& bytes)
{
    std::vector<Report> reports;
    for (size_t offset = 0; offset < bytes.size(); offset += dataPerReport)
    {
        Report report(reportSize, 0);
        report[0] = 0xF3;
        report[1] = (uint8_t) number;
        const size_t count = std::min(dataPerReport, bytes.size() - offset);
        std::copy_n(bytes.begin() + (std::ptrdiff_t) offset, count, report.begin() + 2);
        reports.push_back(report);
    }
    return reports;
}

Report finish()
{
    Report report(reportSize, 0);
    report[0] = 0xF2;
    return report;
}

std::vector<Report> whole(const Firmware& firmware, const Plan& plan)
{
    std::vector<Report> reports { start(firmware) };
    for (int k = 0; k < Firmware::SEGMENT_COUNT; ++k)
    {
        // A skipped segment gets no reports of its own, although start() still lists its length
        // and checksum.
        if (! firmware.write[(size_t) k])
            continue;
        reports.push_back(segment(k + 1));
        // The segment report itself is expected even when the controller declines it; only its
        // data is left out.
        if (plan.declinedSegments.count(k + 1) != 0)
            continue;
        for (auto& report : data(k + 1, firmware.segments[(size_t) k]))
            reports.push_back(report);
    }
    for (int i = 0; i < plan.finishPolls; ++i)
        reports.push_back(finish());
    return reports;
}

std::vector<Report> firstReports(const std::vector<Report>& reports, size_t count)
{
    // A count beyond the end gives all reports.
    return { reports.begin(), reports.begin() + (std::ptrdiff_t) std::min(count, reports.size()) };
}
} // namespace Conversation

//==============================================================================
// ProbedController

void ProbedController::setProbe(std::function<double()> probe)
{
    // onOutputReport() holds this lock while the probe runs. Once setProbe(nullptr) has returned,
    // the old probe is not running and will not be called again.
    const std::lock_guard<std::mutex> lock(m_probeLock);
    m_probe = std::move(probe);
}

std::map<size_t, double> ProbedController::probes() const
{
    const std::lock_guard<std::mutex> lock(m_probeLock);
    return m_probes;
}

void ProbedController::onOutputReport(const Report& report, size_t index)
{
    {
        // Sampled before the base class handles the report, so the entry at `index` is the
        // progress before this report has been dealt with.
        const std::lock_guard<std::mutex> lock(m_probeLock);
        if (m_probe)
            m_probes[index] = m_probe();
    }
    // Called with the lock released, so that probes() and setProbe() do not have to wait for the
    // base class.
    EmulatedController::onOutputReport(report, index);
}

//==============================================================================
// UpdaterHarness

// Notes the status whenever one of the two buttons is shown or hidden.
class UpdaterHarness::ButtonWatcher : public juce::ComponentListener
{
public:
    explicit ButtonWatcher(UpdaterHarness& owner) : m_owner(owner) {}

    void componentVisibilityChanged(juce::Component&) override
    {
        if (m_owner.m_component == nullptr)
            return;
        // Both buttons change at once on most screens: one entry per screen.
        auto& trace = m_owner.m_trace;
        const auto status = m_owner.m_component->getStatus();
        // Only repeats in a row are dropped: a status that comes back after another one is entered
        // again.
        if (trace.empty() || trace.back() != status)
            trace.push_back(status);
    }

private:
    UpdaterHarness& m_owner;
};

UpdaterHarness::UpdaterHarness(const UpdateFileBuilder& file) : UpdaterHarness(file, Options {})
{
}

UpdaterHarness::UpdaterHarness(const UpdateFileBuilder& file, const Options& options)
{
    m_directory = TemporaryDirectory::create("kvq-updater-test");
    if (options.writeFile)
        file.writeTo(updateFile());

    if (options.plugController)
    {
        // Plugged in and announced before the component exists, so that the component starts with
        // the controller already there.
        m_hid.plug(m_controller);
        MessageLoop::flush();
    }

    MainComponent::Settings settings;
    settings.updateFileDirectory = m_directory;
    // With programTimings the defaults of MainComponent::Settings stay in force.
    if (! options.programTimings)
    {
        settings.replyTimeoutMs = options.replyTimeoutMs;
        settings.dataTimeoutMs = options.dataTimeoutMs;
        settings.finishPollPauseMs = options.finishPollPauseMs;
        settings.finishBusyTimeoutMs = options.finishBusyTimeoutMs;
    }
    // Counted instead of carried out, so that the test program goes on running.
    settings.quit = [this] { ++m_quitCount; };
    m_component = std::make_unique<MainComponent>(settings);

    // Holds a plain pointer to the component: destroyComponent() must clear the probe before the
    // component goes.
    m_controller->setProbe([component = m_component.get()] { return component->getProgress(); });

    // Attached after construction, so the trace leaves out what the buttons did while the
    // component was being built.
    m_watcher = std::make_unique<ButtonWatcher>(*this);
    m_component->getOkButton()->addComponentListener(m_watcher.get());
    m_component->getCancelButton()->addComponentListener(m_watcher.get());
}

UpdaterHarness::~UpdaterHarness()
{
    // The component goes first; then whatever is still posted is delivered, and only then is its
    // directory deleted.
    destroyComponent();
    MessageLoop::flush();
    m_directory.deleteRecursively();
}

void UpdaterHarness::destroyComponent()
{
    // A test may have destroyed the component itself; the destructor then calls this a second
    // time.
    if (m_component == nullptr)
        return;

    m_controller->setProbe(nullptr);
    m_component->getOkButton()->removeComponentListener(m_watcher.get());
    m_component->getCancelButton()->removeComponentListener(m_watcher.get());
    m_component.reset();
}

juce::File UpdaterHarness::updateFile() const
{
    return m_directory.getChildFile(UpdateFile::UPDATE_FILE_NAME);
}

void UpdaterHarness::plug()
{
    m_hid.plug(m_controller);
    MessageLoop::flush();
}

void UpdaterHarness::unplug()
{
    m_hid.unplug(m_controller);
    MessageLoop::flush();
}

void UpdaterHarness::pressOk()
{
    // triggerClick() only posts the click; the flush delivers it, so its handler has run on
    // return. Needs a component, so not after destroyComponent().
    m_component->getOkButton()->triggerClick();
    MessageLoop::flush();
}

void UpdaterHarness::pressCancel()
{
    m_component->getCancelButton()->triggerClick();
    MessageLoop::flush();
}

bool UpdaterHarness::waitForStatus(Status status, int timeoutMs)
{
    return MessageLoop::runUntil([this, status] { return m_component->getStatus() == status; }, timeoutMs);
}

bool UpdaterHarness::waitForFinalStatus(int timeoutMs)
{
    return MessageLoop::runUntil(
        [this] {
            const auto status = m_component->getStatus();
            // The status alone is not enough: the worker may still be running when it is set, so
            // its end is awaited too.
            return (status == MainComponent::STATUS_COMPLETE || status == MainComponent::STATUS_ERROR)
                   && ! workerRunning();
        },
        timeoutMs);
}

bool UpdaterHarness::startTransfer()
{
    // The first OK has to lead to the ready screen, the second starts the transfer. True means
    // only that it was pressed; the outcome is for the caller to await.
    pressOk();
    if (m_component->getStatus() != MainComponent::STATUS_READY)
        return false;
    pressOk();
    return true;
}

std::vector<UpdaterHarness::Status> UpdaterHarness::transferScreens() const
{
    // Searches backwards for the last ready status; base() points just past it, so ready,
    // updating, complete gives updating, complete. If ready never occurred, the whole trace is
    // returned.
    const auto ready = std::find(m_trace.rbegin(), m_trace.rend(), MainComponent::STATUS_READY);
    return { ready.base(), m_trace.end() };
}

bool UpdaterHarness::workerRunning() const
{
    // The component is itself the worker's thread object, so it must still exist here.
    return m_component->isThreadRunning();
}
