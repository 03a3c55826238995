#pragma once

#include "MainComponent/MainComponent.h"

#include "EmulatedController.h"
#include "EmulatedHid.h"
#include "UpdateFileBuilder.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// A firmware image as tests think of it: a version and eight segments with
// their write flags.  It gives both the update file and the conversation a
// controller must see when that file is transferred, each computed on its
// own from the same description.
struct Firmware
{
    static constexpr int SEGMENT_COUNT = 8;

    int version = 105;
    std::array<std::vector<unsigned char>, SEGMENT_COUNT> segments;
    std::array<bool, SEGMENT_COUNT> write { true, true, true, true, true, true, true, true };

    // Segments of the given lengths, pseudo-random contents, all flagged.
    static Firmware withLengths(const std::array<size_t, SEGMENT_COUNT>& lengths);

    UpdateFileBuilder builder() const;
    uint32_t totalSize() const;
    // Data reports of the flagged segments: what the controller counts its
    // percentages against.
    size_t dataReportCount() const;
};

// The reports a controller must receive, byte for byte: 64 bytes each,
// unused bytes zero.
namespace Conversation
{
using Report = EmulatedDevice::Report;

Report start(const Firmware& firmware);
Report segment(int number);
std::vector<Report> data(int number, const std::vector<unsigned char>& bytes);
Report finish();

struct Plan
{
    std::set<int> declinedSegments; // numbers (1 to 8) answered with something else than "next"
    int finishPolls = 1;
};
// The whole conversation of a transfer in which the controller answers as
// the plan says and everything else correctly.
std::vector<Report> whole(const Firmware& firmware, const Plan& plan = {});
// The first `count` reports of it.
std::vector<Report> firstReports(const std::vector<Report>& reports, size_t count);
} // namespace Conversation

// A controller that also notes, as each report arrives, what the probe says
// at that moment: the program's progress, since the worker sets it just
// before it sends a report.
class ProbedController : public EmulatedController
{
public:
    using EmulatedController::EmulatedController;

    void setProbe(std::function<double()> probe);
    // Report index -> the probe's value when the report arrived.
    std::map<size_t, double> probes() const;

protected:
    void onOutputReport(const Report& report, size_t index) override;

private:
    mutable std::mutex m_probeLock;
    std::function<double()> m_probe;
    std::map<size_t, double> m_probes;
};

// The real MainComponent over an emulated controller, with its update file
// in a temporary directory, short time-outs and a quit hook that records the
// call.  Runs on the message thread, as the tests do.
//
//     UpdaterHarness harness(firmware.builder());
//     ASSERT_TRUE(harness.startTransfer());
//     ASSERT_TRUE(harness.waitForFinalStatus());
//     EXPECT_EQ(harness.controller().receivedReports(), Conversation::whole(firmware));
class UpdaterHarness
{
public:
    using Status = MainComponent::UpdaterStatus_t;

    // Time-outs of seconds, so that a transfer meant to succeed never fails
    // on a loaded machine; tests that wait for a silence to end shorten them.
    struct Options
    {
        bool plugController = true;   // present when the component starts
        int replyTimeoutMs = 5000;
        int dataTimeoutMs = 5000;
        int finishPollPauseMs = 1;
        int finishBusyTimeoutMs = 5000;
        bool programTimings = false;  // the program's own time-outs and pause, none of the above
        bool writeFile = true;        // false: no update file at all
    };

    explicit UpdaterHarness(const UpdateFileBuilder& file);
    UpdaterHarness(const UpdateFileBuilder& file, const Options& options);
    ~UpdaterHarness();

    UpdaterHarness(const UpdaterHarness&) = delete;
    UpdaterHarness& operator=(const UpdaterHarness&) = delete;

    MainComponent& component() { return *m_component; }
    bool hasComponent() const { return m_component != nullptr; }
    EmulatedHid& hid() { return m_hid; }
    ProbedController& controller() { return *m_controller; }
    const std::shared_ptr<ProbedController>& controllerPtr() const { return m_controller; }
    juce::File updateFile() const;
    int quitCount() const { return m_quitCount; }

    // Plugs or unplugs the controller and delivers the notifications.
    void plug();
    void unplug();

    // Clicks as the user does (posted, then delivered by the message loop).
    void pressOk();
    void pressCancel();

    // Runs the message loop until the status is reached; false on time-out.
    bool waitForStatus(Status status, int timeoutMs = 5000);
    bool waitForFinalStatus(int timeoutMs = 5000);
    // From the language screen: OK, then Start in STATUS_READY.
    bool startTransfer();
    // Whether the worker thread runs.
    bool workerRunning() const;

    // The status each time a button of the screen appeared or disappeared:
    // every status that was ever shown after the language screen leaves a
    // trace here, since no two neighbouring statuses show the same buttons
    // (the final ones aside, which never change).
    std::vector<Status> screenTrace() const { return m_trace; }
    // The part of it after the last ready screen: what the transfer showed.
    // (A transfer that ends at once may show its final screen without the
    // updating one: the two requests collapse into one screen change.)
    std::vector<Status> transferScreens() const;

    // Destroys the component now, as quitting the application does.
    void destroyComponent();

private:
    class ButtonWatcher;

    juce::File m_directory;
    std::shared_ptr<ProbedController> m_controller = std::make_shared<ProbedController>();
    EmulatedHid m_hid;
    HidAccess::ScopedInstall m_install { m_hid };
    int m_quitCount = 0;
    std::vector<Status> m_trace;
    std::unique_ptr<ButtonWatcher> m_watcher;
    std::unique_ptr<MainComponent> m_component;
};
