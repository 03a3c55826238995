// The program's device link and transfer on a real HID stack, built for
// Windows (run under Wine, over Wine's HID bus and the guest's hidraw) and
// for Linux alike, so that both programs are measured in the same virtual
// machine against the same gadget: scripts/test-vm-windows.sh runs it there
// against kvq_gadget, which plays the controller as a USB gadget.
//
//     vm_transfer WORK-DIRECTORY NAME
//
// It drives MainComponent (with its transfer worker) over the platform's own
// HID layer, without a display, as vm_hidtest does on Linux:
//   - a late plug turns the not-connected screen into the ready one;
//   - whole updates, confirmed byte for byte by the gadget;
//   - an unplug in mid-transfer ends on the error screen.
// The gadget is the guest script's child: this program asks for commands
// with lines "gadget <command>" on its standard output ("gadget start" starts
// the gadget on the update file that this program wrote into the work
// directory), and reads the gadget's event lines from WORK-DIRECTORY/gadget.out
// and its times from WORK-DIRECTORY/gadget-times.txt.  It prints
//     NAME: PASS|FAIL what - detail
//     NAME: data exchange ...
//     NAME: N passed, N failed
//
// Time-outs as VmRun::settingsFor gives them.

#include "includes/includes.h"

#include "AlineButton/AlineButton.h"
#include "MainComponent/MainComponent.h"
#include "Platform/HidAccess.h"

#include "VmRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace VmRun;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}

// ---- the gadget ----------------------------------------------------------

// kvq_gadget, reached through the guest script: commands go out as lines on
// the standard output, events come back as lines appended to a file.
class Gadget
{
public:
    explicit Gadget(const juce::File& directory) : m_events(directory.getChildFile("gadget.out")) {}

    void send(const std::string& command)
    {
        std::printf("gadget %s\n", command.c_str());
        std::fflush(stdout);
    }

    // Runs the message loop until an event line starting with `prefix`
    // arrives; consumes the lines up to it.  The line, or empty on time-out.
    std::string waitFor(const std::string& prefix, int timeoutMs)
    {
        std::string found;
        runUntil([&] { return !(found = take(prefix)).empty(); }, timeoutMs);
        return found;
    }

    bool start() { return send("start"), !waitFor("ready", 30000).empty(); }
    bool plug() { return send("plug 4"), !waitFor("plugged", 10000).empty(); }
    bool unplug() { return send("unplug"), !waitFor("unplugged", 10000).empty(); }

private:
    std::string take(const std::string& prefix)
    {
        readNewLines();
        while (m_next < m_lines.size())
        {
            const std::string& line = m_lines[m_next++];
            if (line.rfind(prefix, 0) == 0)
                return line;
            if (line.rfind("error", 0) == 0)
                std::printf("%s: gadget %s\n", reportName.c_str(), line.c_str());
        }
        return {};
    }

    // The lines the gadget has ended so far; a last line without its
    // newline may still be being written.
    void readNewLines()
    {
        const std::string text = m_events.loadFileAsString().toStdString();
        size_t index = 0;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++index)
            if (index >= m_lines.size())
                m_lines.push_back(text.substr(start, end - start));
    }

    juce::File m_events;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
};

// ---- timing ----------------------------------------------------------------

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
    HidOpenResult scheduleDevice(HidDeviceRef device) override { return m_inner.scheduleDevice(device); }
    void unscheduleDevice(HidDeviceRef device) override { m_inner.unscheduleDevice(device); }

    int setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data, size_t length,
                  const HidWriteBound& bound) override
    {
        const auto start = Clock::now();
        const int result = m_inner.setReport(device, type, reportID, data, length, bound);
        const auto end = Clock::now();
        const std::lock_guard<std::mutex> guard(m_lock);
        m_sent.push_back({ length > 0 ? data[0] : 0u, start, end });
        return result;
    }

    struct Sent
    {
        unsigned command;
        Clock::time_point start, end;
    };

    std::vector<Sent> sent()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_sent;
    }

private:
    HidAccess& m_inner = HidAccess::platform();
    std::mutex m_lock;
    std::vector<Sent> m_sent;
};

// The exchanges within a segment, where the next data report goes out as
// soon as the answer is in: write start to the next write start as the
// program saw it, and report to next report as the gadget saw it, in µs.
struct DataExchanges
{
    std::vector<double> program;
    std::vector<double> writeCall;    // the program's write, until the system took the report
    std::vector<double> gadget;
    std::vector<double> gadgetAnswer; // the gadget's own part
};

void addProgramSide(DataExchanges& exchanges, const std::vector<TimedHidAccess::Sent>& sent)
{
    for (size_t i = 0; i + 1 < sent.size(); ++i)
        if (sent[i].command == MainComponent::CMD_DATA && sent[i + 1].command == MainComponent::CMD_DATA)
        {
            exchanges.program.push_back(
                std::chrono::duration<double, std::micro>(sent[i + 1].start - sent[i].start).count());
            exchanges.writeCall.push_back(
                std::chrono::duration<double, std::micro>(sent[i].end - sent[i].start).count());
        }
}

void addGadgetSide(DataExchanges& exchanges, const juce::File& timesFile)
{
    struct Received
    {
        unsigned command;
        double in, out;
    };
    std::vector<Received> received;
    std::ifstream file(timesFile.getFullPathName().toStdString());
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        int index;
        unsigned long long in, out;
        Received r {};
        fields >> index >> std::hex >> r.command >> std::dec >> in >> out;
        r.in = (double) in / 1000.0;
        r.out = (double) out / 1000.0;
        if (fields)
            received.push_back(r);
    }
    for (size_t i = 0; i + 1 < received.size(); ++i)
        if (received[i].command == MainComponent::CMD_DATA && received[i + 1].command == MainComponent::CMD_DATA)
        {
            exchanges.gadget.push_back(received[i + 1].in - received[i].in);
            exchanges.gadgetAnswer.push_back(received[i].out - received[i].in);
        }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---- the checks --------------------------------------------------------------

// OK on the language screen, then the ready screen; the controller is
// plugged in on the not-connected screen unless it is present.
bool reachReady(MainComponent& component, Gadget& gadget, bool present)
{
    component.getOkButton()->triggerClick();
    const auto expected = present ? MainComponent::STATUS_READY : MainComponent::STATUS_NOT_CONNECTED;
    if (!runUntil([&] { return component.getStatus() == expected; }, 5000))
        return false;
    if (present)
        return true;

    const auto plugged = Clock::now();
    gadget.plug();
    const bool ready = runUntil([&] { return component.getStatus() == MainComponent::STATUS_READY; }, 30000);
    check(ready && component.getDeviceVersion() == 105,
          "a controller plugged in on the not-connected screen turns it into the ready screen, version 1.05",
          "status " + std::to_string(component.getStatus()) + ", version "
              + std::to_string(component.getDeviceVersion()) + ", " + seconds(secondsSince(plugged))
              + " after the plug");
    return ready;
}

// A whole update; its exchanges are added to `exchanges`.
void checkUpdate(Gadget& gadget, const juce::File& directory, bool present, DataExchanges& exchanges)
{
    int quits = 0;
    TimedHidAccess timed;
    const HidAccess::ScopedInstall install(timed);
    auto component = std::make_unique<MainComponent>(settingsFor(directory, quits));
    component->setSize(420, 170);

    const std::string label = present ? " (controller present at start)" : "";
    if (!reachReady(*component, gadget, present) || !pressStart(*component))
        return check(false, "the update starts" + label, "status " + std::to_string(component->getStatus()));

    const auto started = Clock::now();
    const std::string verdict = gadget.waitFor("verdict", 300000);
    const bool complete =
        runUntil([&] { return component->getStatus() == MainComponent::STATUS_COMPLETE; }, 10000);
    check(verdict.rfind("verdict ok", 0) == 0 && complete,
          "a whole update: the controller received every report byte for byte, the complete screen" + label,
          (verdict.empty() ? std::string("no verdict") : verdict) + ", status "
              + std::to_string(component->getStatus()) + ", " + seconds(secondsSince(started)));

    component.reset();
    addProgramSide(exchanges, timed.sent());
    addGadgetSide(exchanges, directory.getChildFile("gadget-times.txt"));
}

void checkUnplugDuringUpdate(Gadget& gadget, const juce::File& directory)
{
    int quits = 0;
    auto component = std::make_unique<MainComponent>(settingsFor(directory, quits));
    component->setSize(420, 170);
    gadget.send("unplug-after 40");

    if (!reachReady(*component, gadget, true) || !pressStart(*component))
        return check(false, "an unplug during the update", "the update did not start");
    const bool gone = !gadget.waitFor("unplugged", 120000).empty();
    const auto unplugged = Clock::now();
    const bool error = runUntil([&] { return component->getStatus() == MainComponent::STATUS_ERROR; }, 30000);
    check(gone && error, "an unplug in mid-transfer ends on the error screen",
          "status " + std::to_string(component->getStatus()) + ", " + seconds(secondsSince(unplugged))
              + " after the unplug (reply time-out 2 s)");
    component.reset();
}

void reportTiming(const DataExchanges& exchanges)
{
    std::printf("%s: data exchange, medians over %zu exchanges: %.3f ms as the program sends (write start to next "
                "write start; of it the write call %.3f ms), %.3f ms as the gadget receives (report to next "
                "report; of it the gadget's own answer %.3f ms)\n",
                reportName.c_str(), exchanges.program.size(), median(exchanges.program) / 1000.0,
                median(exchanges.writeCall) / 1000.0, median(exchanges.gadget) / 1000.0,
                median(exchanges.gadgetAnswer) / 1000.0);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: vm_transfer WORK-DIRECTORY NAME\n");
        return 2;
    }
    reportName = argv[2];
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File work(juce::String::fromUTF8(argv[1]));
    work.createDirectory();

    if (!writeUpdateFile(work.getChildFile("KVQ-T5_UP.upd")))
        return 2;

    Gadget gadget(work);
    if (!gadget.start())
    {
        check(false, "the gadget starts");
    }
    else
    {
        DataExchanges exchanges;
        checkUpdate(gadget, work, false, exchanges);
        checkUpdate(gadget, work, true, exchanges);
        reportTiming(exchanges);
        checkUnplugDuringUpdate(gadget, work);
    }
    return reportTotals();
}
