// The device link on a real kernel HID stack: run inside a virtual machine
// whose kernel has usbhid and hidraw, against kvq_gadget, which plays the
// controller as a USB gadget on the dummy host controller.  It drives the
// program's own Linux HID layer, HidUtil, HidCtrl and MainComponent (with its
// transfer worker) without a display, and prints one line per check and
//
//     vm: N passed, N failed
//
//     vm_hidtest GADGET-PROGRAM WORK-DIRECTORY
//
// Time-outs: MainComponent gets a reply time-out of 2 s and a data time-out
// of 5 s instead of 10 s and 180 s, so that the removal check ends in
// seconds; the transfer code paths are the same.

#include "includes/includes.h"

#include "AlineButton/AlineButton.h"
#include "HidCtrl/HidCtrl.h"
#include "HidUtil/HidUtil.h"
#include "MainComponent/MainComponent.h"
#include "Platform/HidAccess.h"

#include "MessageLoop.h"
#include "UpdateFileBuilder.h"

#include <hidapi/hidapi.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC, as the gadget's times

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

constexpr int KVQ_PRODUCT = 4;
constexpr int OTHER_PRODUCT = 5;
constexpr int PLUG_TIMEOUT_MS = 8000;

// ---- results -------------------------------------------------------------

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what, const std::string& detail = {})
{
    (ok ? passed : failed)++;
    std::printf("vm: %s %s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(), detail.empty() ? "" : " - ",
                detail.c_str());
    std::fflush(stdout);
}

// ---- the gadget process --------------------------------------------------

// kvq_gadget as a child process: commands go to its stdin, its event lines
// are collected by a thread, and the test waits for them while JUCE's
// message loop runs (the device notifications need it).
class Gadget
{
public:
    bool start(const std::string& program, const std::string& updateFile, const std::string& timesFile)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(program.c_str(), program.c_str(), updateFile.c_str(), timesFile.c_str(), (char*) nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_commands = in[1];
        m_events = out[0];
        m_reader = std::thread([this] { readEvents(); });
        return m_pid > 0 && !waitFor("ready", 5000).empty();
    }

    ~Gadget()
    {
        if (m_commands >= 0)
            close(m_commands); // the gadget unbinds and ends at end of input
        if (m_pid > 0)
        {
            for (int i = 0; i < 50 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
                usleep(20000);
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_events >= 0)
            close(m_events);
    }

    void send(const std::string& command)
    {
        const std::string line = command + "\n";
        (void) !write(m_commands, line.data(), line.size());
    }

    // Runs the message loop until an event line starting with `prefix`
    // arrives; consumes the lines up to it.  The line, or empty on time-out.
    std::string waitFor(const std::string& prefix, int timeoutMs)
    {
        std::string found;
        MessageLoop::runUntil(
            [&] {
                const std::lock_guard<std::mutex> guard(m_lock);
                while (!m_lines.empty())
                {
                    const std::string line = m_lines.front();
                    m_lines.pop_front();
                    if (line.rfind(prefix, 0) == 0)
                    {
                        found = line;
                        return true;
                    }
                    if (line.rfind("error", 0) == 0)
                        std::printf("vm: gadget %s\n", line.c_str());
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    bool plug(int product) { return send("plug " + std::to_string(product)), !waitFor("plugged", PLUG_TIMEOUT_MS).empty(); }
    bool unplug() { return send("unplug"), !waitFor("unplugged", PLUG_TIMEOUT_MS).empty(); }

private:
    void readEvents()
    {
        std::string line;
        char c;
        while (read(m_events, &c, 1) == 1)
        {
            if (c != '\n')
            {
                line += c;
                continue;
            }
            const std::lock_guard<std::mutex> guard(m_lock);
            m_lines.push_back(line);
            line.clear();
        }
    }

    pid_t m_pid = -1;
    int m_commands = -1;
    int m_events = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::deque<std::string> m_lines;
};

// ---- what the kernel shows -----------------------------------------------

// Whether hidapi lists a device of the controller's vendor with that product.
std::string findHidraw(int product)
{
    std::string path;
    hid_device_info* list = hid_enumerate(HID_VENDOR_ID, static_cast<unsigned short>(product));
    if (list != nullptr)
        path = list->path;
    hid_free_enumeration(list);
    return path;
}

bool kernelLists(int product)
{
    hid_device_info* list = hid_enumerate(HID_VENDOR_ID, static_cast<unsigned short>(product));
    const bool found = list != nullptr;
    hid_free_enumeration(list);
    return found;
}

// ---- timing probes ---------------------------------------------------------

struct Write
{
    unsigned char command;
    int64_t start, end;
};

// The platform's HID access with the output reports timed: it forwards
// everything, so the device link works exactly as in the program.
class TimedHidAccess : public HidAccess
{
public:
    bool buildDeviceList() override { return m_inner.buildDeviceList(); }
    HidDeviceRef getFirstDevice() override { return m_inner.getFirstDevice(); }
    HidDeviceRef getNextDevice(HidDeviceRef device) override { return m_inner.getNextDevice(device); }
    void releaseDeviceList() override { m_inner.releaseDeviceList(); }
    void registerDeviceMatchingCallback(HidDeviceCallback callback, void* context) override
    {
        m_inner.registerDeviceMatchingCallback(callback, context);
    }
    bool scheduleDevice(HidDeviceRef device) override { return m_inner.scheduleDevice(device); }
    void unscheduleDevice(HidDeviceRef device) override { m_inner.unscheduleDevice(device); }

    int setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data,
                  size_t length) override
    {
        const int64_t start = nowNs();
        const int result = m_inner.setReport(device, type, reportID, data, length);
        const std::lock_guard<std::mutex> guard(m_lock);
        m_writes.push_back({ length > 0 ? data[0] : (unsigned char) 0, start, nowNs() });
        return result;
    }

    std::vector<Write> writes()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_writes;
    }

private:
    HidAccess& m_inner = HidAccess::platform();
    std::mutex m_lock;
    std::vector<Write> m_writes;
};

// MainComponent with the moment each reply reaches it on the message thread
// noted down.
class TimedMainComponent : public MainComponent
{
public:
    using MainComponent::MainComponent;

    void inputCallBack() override
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_inputs.push_back(nowNs());
        }
        MainComponent::inputCallBack();
    }

    std::vector<int64_t> inputs()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_inputs;
    }

private:
    std::mutex m_lock;
    std::vector<int64_t> m_inputs;
};

// A second reader on the controller's hidraw node: hidraw hands every input
// report to each open handle, so this thread sees a reply when the device
// link's own reader thread does.
class HidrawTap
{
public:
    explicit HidrawTap(const std::string& path)
    {
        m_fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY);
        if (m_fd >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~HidrawTap()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    std::vector<int64_t> arrivals()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_arrivals;
    }

private:
    void run()
    {
        unsigned char report[256];
        while (!m_stop)
        {
            pollfd p { m_fd, POLLIN, 0 };
            if (poll(&p, 1, 100) <= 0)
                continue;
            if (read(m_fd, report, sizeof report) <= 0)
                return;
            const int64_t t = nowNs();
            const std::lock_guard<std::mutex> guard(m_lock);
            m_arrivals.push_back(t);
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<int64_t> m_arrivals;
};

struct GadgetTimes
{
    unsigned command;
    int64_t in, out;
};

std::vector<GadgetTimes> readGadgetTimes(const std::string& path)
{
    std::vector<GadgetTimes> times;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        int index;
        GadgetTimes t {};
        fields >> index >> std::hex >> t.command >> std::dec >> t.in >> t.out;
        if (fields)
            times.push_back(t);
    }
    return times;
}

double medianUs(std::vector<int64_t> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1000.0;
}

// The first time in the sorted list at or after `t`, or -1.
int64_t firstAtOrAfter(const std::vector<int64_t>& sorted, int64_t t)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    return it == sorted.end() ? -1 : *it;
}

// Splits each data exchange into its stages: worker's write until the
// gadget has the report (kernel out), the gadget's answer, the answer until
// hidraw hands it out (kernel in), until MainComponent has it (the link's
// reader thread and the message thread), and until the worker writes the
// next report (the program's hand-over to the worker).
void reportTiming(const std::vector<Write>& writes, const std::vector<GadgetTimes>& gadget,
                  std::vector<int64_t> tap, std::vector<int64_t> inputs)
{
    std::sort(tap.begin(), tap.end());
    std::sort(inputs.begin(), inputs.end());
    std::vector<int64_t> exchange, kernelOut, device, kernelIn, linkIn, handOver, writeCall;
    const size_t n = std::min(writes.size(), gadget.size());
    for (size_t i = 0; i + 1 < n; ++i)
    {
        if (writes[i].command != MainComponent::CMD_DATA || gadget[i].command != MainComponent::CMD_DATA)
            continue;
        const int64_t tapped = firstAtOrAfter(tap, gadget[i].out);
        const int64_t input = firstAtOrAfter(inputs, gadget[i].out);
        if (tapped < 0 || input < 0)
            continue;
        exchange.push_back(input - writes[i].start);
        writeCall.push_back(writes[i].end - writes[i].start);
        kernelOut.push_back(gadget[i].in - writes[i].start);
        device.push_back(gadget[i].out - gadget[i].in);
        kernelIn.push_back(tapped - gadget[i].out);
        linkIn.push_back(input - tapped);
        handOver.push_back(writes[i + 1].start - input);
    }
    std::printf("vm: timing over %zu data exchanges (medians, us): exchange write->reply at MainComponent %.0f, "
                "cycle %.0f; kernel out (write->gadget) %.0f [hid_write call %.0f], gadget %.0f, kernel in "
                "(gadget->hidraw) %.0f, program: reader thread->message thread %.0f, message thread->next write "
                "%.0f\n",
                exchange.size(), medianUs(exchange), medianUs(exchange) + medianUs(handOver), medianUs(kernelOut),
                medianUs(writeCall), medianUs(device), medianUs(kernelIn), medianUs(linkIn), medianUs(handOver));
}

// ---- the checks --------------------------------------------------------------

class CountingHandler : public HidHandler
{
public:
    void removalCallBack() override { ++removals; }
    void matchingCallBack() override { ++matchings; }
    void inputCallBack() override { ++inputs; }
    int removals = 0, matchings = 0, inputs = 0;
};

// HidCtrl and HidUtil over the platform's HID layer: start-up with the
// controller present, removal, replug, and a device of another product.
void checkDeviceLink(Gadget& gadget)
{
    // The gadget is bound before the host side has enumerated it: wait for
    // its hidraw node, as a user who starts the program after plugging does.
    if (!gadget.plug(KVQ_PRODUCT)
        || !MessageLoop::runUntil([] { const auto path = findHidraw(KVQ_PRODUCT);
                                       return !path.empty() && access(path.c_str(), R_OK | W_OK) == 0; },
                                  PLUG_TIMEOUT_MS))
        return check(false, "controller plugged in", "no hidraw node for it");

    CountingHandler handler;
    auto* ctrl = new HidCtrl();
    const bool started = ctrl->initialize(&handler, 1);
    check(started && ctrl->getState() == 1 && ctrl->getVersion() == 105 && handler.matchings == 0,
          "start-up with the controller present: held, release 0x0105 decoded as 105",
          "state " + std::to_string(ctrl->getState()) + ", version " + std::to_string(ctrl->getVersion()));

    gadget.unplug();
    const bool removed = MessageLoop::runUntil([&] { return handler.removals == 1; }, PLUG_TIMEOUT_MS);
    check(removed && ctrl->getState() == 0 && ctrl->getVersion() == 0, "unplug: one removal, state 0");

    gadget.plug(KVQ_PRODUCT);
    const bool taken = MessageLoop::runUntil([&] { return handler.matchings == 1; }, PLUG_TIMEOUT_MS);
    MessageLoop::runFor(300);
    check(taken && handler.matchings == 1 && ctrl->getState() == 1 && ctrl->getVersion() == 105,
          "replug: one matching event, state 1, version 105",
          "matchings " + std::to_string(handler.matchings) + ", state " + std::to_string(ctrl->getState()));

    gadget.unplug();
    MessageLoop::runUntil([&] { return handler.removals == 2; }, PLUG_TIMEOUT_MS);
    gadget.plug(OTHER_PRODUCT);
    const bool listed = MessageLoop::runUntil([] { return kernelLists(OTHER_PRODUCT); }, PLUG_TIMEOUT_MS);
    MessageLoop::runFor(1000); // time for its arrival event to be handled
    check(listed && handler.matchings == 1 && ctrl->getState() == 0,
          "a device of product 0x0005 is ignored", listed ? "" : "the kernel never listed it");
    gadget.unplug();
    MessageLoop::runUntil([] { return !kernelLists(OTHER_PRODUCT); }, PLUG_TIMEOUT_MS);

    ctrl->finalize();
    delete ctrl;
}

MainComponent::Settings settingsFor(const juce::File& directory, int& quits)
{
    MainComponent::Settings settings;
    settings.updateFileDirectory = directory;
    settings.replyTimeoutMs = 2000;
    settings.dataTimeoutMs = 5000;
    settings.quit = [&quits] { ++quits; };
    return settings;
}

// From the language screen to STATUS_READY, the controller plugged in on
// the "not connected" screen unless it is present already.
bool reachReady(MainComponent& component, Gadget& gadget, bool present)
{
    component.getOkButton()->triggerClick();
    const auto expected = present ? MainComponent::STATUS_READY : MainComponent::STATUS_NOT_CONNECTED;
    if (!MessageLoop::runUntil([&] { return component.getStatus() == expected; }, 3000))
        return false;
    if (!present)
        gadget.plug(KVQ_PRODUCT);
    return MessageLoop::runUntil([&] { return component.getStatus() == MainComponent::STATUS_READY; },
                                 PLUG_TIMEOUT_MS);
}

bool pressStart(MainComponent& component)
{
    component.getOkButton()->triggerClick();
    return MessageLoop::runUntil([&] { return component.getStatus() == MainComponent::STATUS_UPDATING; }, 3000);
}

void checkTransfer(Gadget& gadget, const juce::File& directory, const std::string& timesFile)
{
    int quits = 0;
    TimedHidAccess timed;
    const HidAccess::ScopedInstall install(timed);
    auto component = std::make_unique<TimedMainComponent>(settingsFor(directory, quits));
    component->setSize(420, 170);

    const bool ready = reachReady(*component, gadget, false);
    check(ready && component->getDeviceVersion() == 105, "controller arrives on the waiting screen: ready, 1.05",
          "version " + std::to_string(component->getDeviceVersion()));
    if (!ready)
        return;

    HidrawTap tap(findHidraw(KVQ_PRODUCT));
    if (!pressStart(*component))
        return check(false, "the transfer starts");
    const auto t0 = Clock::now();
    const std::string verdict = gadget.waitFor("verdict", 120000);
    const bool complete = MessageLoop::runUntil(
        [&] { return component->getStatus() == MainComponent::STATUS_COMPLETE; }, 5000);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    check(verdict.rfind("verdict ok", 0) == 0, "the controller received every report byte for byte", verdict);
    check(complete, "the transfer ends in STATUS_COMPLETE",
          "status " + std::to_string(component->getStatus()) + ", " + std::to_string(seconds) + " s");

    reportTiming(timed.writes(), readGadgetTimes(timesFile), tap.arrivals(), component->inputs());
    component.reset();
}

void checkRemovalDuringTransfer(Gadget& gadget, const juce::File& directory)
{
    int quits = 0;
    auto component = std::make_unique<MainComponent>(settingsFor(directory, quits));
    component->setSize(420, 170);
    gadget.send("unplug-after 40");

    if (!reachReady(*component, gadget, true) || !pressStart(*component))
        return check(false, "removal during the transfer", "the transfer did not start");
    const bool gone = !gadget.waitFor("unplugged", 60000).empty();
    const auto t0 = Clock::now();
    const bool error = MessageLoop::runUntil(
        [&] { return component->getStatus() == MainComponent::STATUS_ERROR; }, 10000);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    check(gone && error, "removal during the transfer ends in STATUS_ERROR",
          "after " + std::to_string(seconds) + " s (reply time-out 2 s), status "
              + std::to_string(component->getStatus()));
    component.reset();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: vm_hidtest GADGET-PROGRAM WORK-DIRECTORY\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File work(argv[2]);
    work.createDirectory();

    // Segments that end on, just past and well away from a report boundary,
    // an empty one and one not to be sent.
    UpdateFileBuilder file;
    const size_t lengths[8] = { 6200, 62, 63, 0, 5001, 1, 3000, 4000 };
    for (int k = 0; k < 8; ++k)
        file.segment(k, UpdateFileBuilder::randomData(lengths[k], 17u + (unsigned) k), k != 6);
    const juce::File updateFile = work.getChildFile("KVQ-T5_UP.upd");
    const std::string timesFile = work.getChildFile("gadget-times.txt").getFullPathName().toStdString();
    if (!file.writeTo(updateFile))
        return 2;

    {
        Gadget gadget;
        if (!gadget.start(argv[1], updateFile.getFullPathName().toStdString(), timesFile))
            check(false, "gadget started");
        else
        {
            checkDeviceLink(gadget);
            checkTransfer(gadget, work, timesFile);
            checkRemovalDuringTransfer(gadget, work);
        }
    }
    std::printf("vm: %d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
