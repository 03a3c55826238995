// The device link on a real kernel HID stack: run inside a virtual machine
// whose kernel has usbhid and hidraw, against kvq_gadget, which plays the
// controller as a USB gadget on the dummy host controller.  It drives the
// program's own Linux HID layer, HidUtil, HidCtrl and MainComponent (with its
// transfer worker) without a display, and prints one line per check and
//
//     vm: N passed, N failed
//
//     vm_hidtest GADGET-PROGRAM HIDAPI-LOOP-PROGRAM WORK-DIRECTORY [COMMAND-LINE-PROGRAM]
//     vm_hidtest --as-user WORK-DIRECTORY     (started by itself, see below)
//
// Besides the checks it times the data exchanges of whole transfers next to
// those of hidapi_loop, a minimal loop over hidapi, against the same gadget,
// and prints both and their ratio (with, to tell where a difference comes
// from, the loop with a reader thread and the program with its message
// thread blocked).  Then kvq-t5-update, when given, updates the gadget with
// --json and fails on an unplug in mid-transfer, and its data exchanges are
// timed next to the window program's, both as the gadget saw them.  Last,
// the program runs as an ordinary user who may not open the controller's
// node until access is granted.
//
// Time-outs as VmRun::settingsFor gives them.

#include "includes/includes.h"

#include "AlineButton/AlineButton.h"
#include "Formatted/Formatted.h"
#include "HidCtrl/HidCtrl.h"
#include "HidUtil/HidUtil.h"
#include "Loader/StringId.h"
#include "Loader/TxtLoader.h"
#include "MainComponent/MainComponent.h"
#include "Platform/HidAccess.h"

#include "VmRun.h"

#include <hidapi/hidapi.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC, as the gadget's times

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int KVQ_PRODUCT = 4;
constexpr int OTHER_PRODUCT = 5;
constexpr int PLUG_TIMEOUT_MS = 8000;
// Rounds of the timed exchanges.
constexpr int TIMING_ROUNDS = 3;

// ---- results -------------------------------------------------------------

using namespace VmRun;

// ---- the message loop --------------------------------------------------------

void runFor(int milliseconds)
{
    runUntil([] { return false; }, milliseconds);
}

// ---- child processes ---------------------------------------------------------

// Gives a child process the time to end by itself, then kills it.
void endChild(pid_t pid, int graceMs)
{
    if (pid <= 0)
        return;
    for (int waited = 0; waited < graceMs; waited += 20)
    {
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return; // ended and reaped
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// ---- the gadget process --------------------------------------------------

// kvq_gadget as a child process: commands go to its stdin, its event lines
// are read on the message thread as they come, and the test waits for them
// while the message loop runs (the device notifications need it).
class Gadget
{
public:
    bool start(const std::string& program, const std::string& updateFile, const std::string& timesFile)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execl(program.c_str(), program.c_str(), updateFile.c_str(), timesFile.c_str(), (char*) nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_commands = in[1];
        m_events = out[0];
        fcntl(m_events, F_SETFL, O_NONBLOCK);
        juce::LinuxEventLoop::registerFdCallback(m_events, [this](int) { readEvents(); });
        return m_pid > 0 && !waitFor("ready", 5000).empty();
    }

    ~Gadget()
    {
        if (m_events >= 0)
            juce::LinuxEventLoop::unregisterFdCallback(m_events);
        if (m_commands >= 0)
            close(m_commands); // the gadget unbinds and ends at end of input
        endChild(m_pid, 1000);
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
        runUntil([&] { return !(found = take(prefix)).empty(); }, timeoutMs);
        return found;
    }

    // The same, with the message loop not running: the message thread is
    // blocked meanwhile, as by a long paint or a slow X server.
    std::string waitBlocked(const std::string& prefix, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const std::string found = take(prefix);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (!found.empty() || left <= 0)
                return found;
            pollfd p { m_events, POLLIN, 0 };
            poll(&p, 1, (int) left);
            readEvents();
        }
    }

    bool plug(int product) { return send("plug " + std::to_string(product)), !waitFor("plugged", PLUG_TIMEOUT_MS).empty(); }
    bool unplug() { return send("unplug"), !waitFor("unplugged", PLUG_TIMEOUT_MS).empty(); }

private:
    // The first line starting with `prefix`, consuming the lines up to it;
    // empty when none has come.
    std::string take(const std::string& prefix)
    {
        while (!m_lines.empty())
        {
            const std::string line = m_lines.front();
            m_lines.pop_front();
            if (line.rfind(prefix, 0) == 0)
                return line;
            if (line.rfind("error", 0) == 0)
                std::printf("vm: gadget %s\n", line.c_str());
        }
        return {};
    }

    void readEvents()
    {
        char buffer[256];
        ssize_t length;
        while ((length = read(m_events, buffer, sizeof buffer)) > 0)
            for (ssize_t i = 0; i < length; ++i)
            {
                if (buffer[i] != '\n')
                {
                    m_partial += buffer[i];
                    continue;
                }
                m_lines.push_back(m_partial);
                m_partial.clear();
            }
    }

    pid_t m_pid = -1;
    int m_commands = -1;
    int m_events = -1;
    std::string m_partial;
    std::deque<std::string> m_lines;
};

// ---- what the kernel shows -----------------------------------------------

// The hidraw node of the controller's interface (kvq_gadget's second) of a
// device of the controller's vendor with that product, or empty when hidapi
// lists none.
std::string findHidraw(int product)
{
    std::string path;
    hid_device_info* list = hid_enumerate(HID_VENDOR_ID, static_cast<unsigned short>(product));
    for (auto* info = list; info != nullptr && path.empty(); info = info->next)
        if (info->interface_number == 1)
            path = info->path;
    hid_free_enumeration(list);
    return path;
}

bool kernelLists(int product)
{
    return !findHidraw(product).empty();
}

// ---- timing ------------------------------------------------------------------

// One report as the host sent it: its command, when the write began and
// ended (CLOCK_MONOTONIC, ns).
struct Sent
{
    unsigned command;
    int64_t start, end;
};

// The same report as the gadget saw it: when it arrived and its answer left.
struct Received
{
    unsigned command;
    int64_t in, out;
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
    HidOpenResult scheduleDevice(HidDeviceRef device) override { return m_inner.scheduleDevice(device); }
    void unscheduleDevice(HidDeviceRef device) override { m_inner.unscheduleDevice(device); }

    int setReport(HidDeviceRef device, HidReportType type, uint32_t reportID, const uint8_t* data, size_t length,
                  const HidWriteBound& bound) override
    {
        const int64_t start = nowNs();
        const int result = m_inner.setReport(device, type, reportID, data, length, bound);
        const int64_t end = nowNs();
        const std::lock_guard<std::mutex> guard(m_lock);
        m_sent.push_back({ length > 0 ? data[0] : 0u, start, end });
        return result;
    }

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

std::vector<Received> readGadgetTimes(const std::string& path)
{
    std::vector<Received> times;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        int index;
        Received r {};
        fields >> index >> std::hex >> r.command >> std::dec >> r.in >> r.out;
        if (fields)
            times.push_back(r);
    }
    return times;
}

// The stages of the data exchanges of one conversation, each a list over
// the exchanges whose next report is also a data report (within a segment,
// where the next report goes out as soon as the answer is in).
struct DataExchanges
{
    std::vector<int64_t> cycle;      // write start to the next write start
    std::vector<int64_t> writeCall;  // the write call
    std::vector<int64_t> toGadget;   // write start until the gadget has the report
    std::vector<int64_t> gadget;     // the gadget's own answer
    std::vector<int64_t> back;       // the answer leaves the gadget until the next write starts

    void append(const DataExchanges& more)
    {
        for (auto [to, from] : { std::pair { &cycle, &more.cycle }, { &writeCall, &more.writeCall },
                                 { &toGadget, &more.toGadget }, { &gadget, &more.gadget }, { &back, &more.back } })
            to->insert(to->end(), from->begin(), from->end());
    }
};

DataExchanges dataExchanges(const std::vector<Sent>& sent, const std::vector<Received>& received)
{
    DataExchanges stages;
    const size_t n = std::min(sent.size(), received.size());
    for (size_t i = 0; i < n; ++i)
        if (sent[i].command != received[i].command)
        {
            std::printf("vm: timing: report %zu went out as 0x%02X, the gadget saw 0x%02X; no timing\n", i,
                        sent[i].command, received[i].command);
            return stages;
        }

    for (size_t i = 0; i + 1 < n; ++i)
    {
        if (sent[i].command != MainComponent::CMD_DATA || sent[i + 1].command != MainComponent::CMD_DATA)
            continue;
        stages.cycle.push_back(sent[i + 1].start - sent[i].start);
        stages.writeCall.push_back(sent[i].end - sent[i].start);
        stages.toGadget.push_back(received[i].in - sent[i].start);
        stages.gadget.push_back(received[i].out - received[i].in);
        stages.back.push_back(sent[i + 1].start - received[i].out);
    }
    return stages;
}

double medianUs(std::vector<int64_t> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1000.0;
}

double meanUs(const std::vector<int64_t>& values)
{
    if (values.empty())
        return -1.0;
    return std::accumulate(values.begin(), values.end(), 0.0) / (double) values.size() / 1000.0;
}

// The data exchanges of each kind, over all rounds.
struct Timings
{
    DataExchanges program, programBlocked, loop, loopWithReader;
};

// The whole data exchanges of the program and of the loops (medians), the
// stages of the program's next to the plain loop's, then the goal's figure
// on a line of its own: the program against the plain loop.
void reportTiming(const Timings& t)
{
    std::printf("vm: data exchange, medians (us): hidapi loop %.0f, hidapi loop with a reader thread %.0f, "
                "program with its message thread blocked %.0f, program %.0f (means %.0f, %.0f, %.0f, %.0f)\n",
                medianUs(t.loop.cycle), medianUs(t.loopWithReader.cycle), medianUs(t.programBlocked.cycle),
                medianUs(t.program.cycle), meanUs(t.loop.cycle), meanUs(t.loopWithReader.cycle),
                meanUs(t.programBlocked.cycle), meanUs(t.program.cycle));

    const auto pair = [](const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
        char text[48];
        std::snprintf(text, sizeof text, "%.0f / %.0f", medianUs(a), medianUs(b));
        return std::string(text);
    };
    const auto& program = t.program;
    const auto& loop = t.loop;
    std::printf("vm: data exchange stages, program / hidapi loop over %zu / %zu exchanges (medians, us): "
                "whole %s; write call %s; write->gadget %s; gadget %s; gadget->next write %s\n",
                program.cycle.size(), loop.cycle.size(), pair(program.cycle, loop.cycle).c_str(),
                pair(program.writeCall, loop.writeCall).c_str(), pair(program.toGadget, loop.toGadget).c_str(),
                pair(program.gadget, loop.gadget).c_str(), pair(program.back, loop.back).c_str());

    const double programMs = medianUs(program.cycle) / 1000.0;
    const double loopMs = medianUs(loop.cycle) / 1000.0;
    std::printf("vm: data exchange: program %.3f ms, hidapi loop %.3f ms, ratio %.2f\n", programMs, loopMs,
                loopMs > 0 ? programMs / loopMs : 0.0);
    std::fflush(stdout);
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
        || !runUntil([] { const auto path = findHidraw(KVQ_PRODUCT);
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
    const bool removed = runUntil([&] { return handler.removals == 1; }, PLUG_TIMEOUT_MS);
    check(removed && ctrl->getState() == 0 && ctrl->getVersion() == 0, "unplug: one removal, state 0");

    gadget.plug(KVQ_PRODUCT);
    const bool taken = runUntil([&] { return handler.matchings == 1; }, PLUG_TIMEOUT_MS);
    runFor(300);
    check(taken && handler.matchings == 1 && ctrl->getState() == 1 && ctrl->getVersion() == 105,
          "replug: one matching event, state 1, version 105",
          "matchings " + std::to_string(handler.matchings) + ", state " + std::to_string(ctrl->getState()));

    gadget.unplug();
    runUntil([&] { return handler.removals == 2; }, PLUG_TIMEOUT_MS);
    gadget.plug(OTHER_PRODUCT);
    const bool listed = runUntil([] { return kernelLists(OTHER_PRODUCT); }, PLUG_TIMEOUT_MS);
    runFor(1000); // time for its arrival event to be handled
    check(listed && handler.matchings == 1 && ctrl->getState() == 0,
          "a device of product 0x0005 is ignored", listed ? "" : "the kernel never listed it");
    gadget.unplug();
    runUntil([] { return !kernelLists(OTHER_PRODUCT); }, PLUG_TIMEOUT_MS);

    ctrl->finalize();
    delete ctrl;
}

// From the language screen to STATUS_READY, the controller plugged in on
// the "not connected" screen unless it is present already.
bool reachReady(MainComponent& component, Gadget& gadget, bool present)
{
    component.getOkButton()->triggerClick();
    const auto expected = present ? MainComponent::STATUS_READY : MainComponent::STATUS_NOT_CONNECTED;
    if (!runUntil([&] { return component.getStatus() == expected; }, 3000))
        return false;
    if (!present)
        gadget.plug(KVQ_PRODUCT);
    return runUntil([&] { return component.getStatus() == MainComponent::STATUS_READY; }, PLUG_TIMEOUT_MS);
}

// A whole transfer through MainComponent; the data exchanges' stages.  The
// very first begins on the waiting screen, with the controller plugged in
// there; the others with it present.  With the message thread blocked for
// the whole transfer, the worker's answers must still come (they do not pass
// through it).  Checks of the later timing rounds are shown when they fail.
DataExchanges checkTransfer(Gadget& gadget, const juce::File& directory, const std::string& timesFile,
                            bool messageThreadBlocked, int round)
{
    int quits = 0;
    TimedHidAccess timed;
    const HidAccess::ScopedInstall install(timed);
    auto component = std::make_unique<MainComponent>(settingsFor(directory, quits));
    component->setSize(420, 170);

    const std::string label = std::string(messageThreadBlocked ? " [message thread blocked]" : "")
                              + (round > 0 ? " [timing round " + std::to_string(round + 1) + "]" : "");
    const auto verify = [&](bool ok, const std::string& what, const std::string& detail) {
        if (round == 0 || !ok)
            check(ok, what + label, detail);
    };

    const bool present = messageThreadBlocked || round > 0;
    const bool ready = reachReady(*component, gadget, present);
    if (!present)
        verify(ready && component->getDeviceVersion() == 105, "controller arrives on the waiting screen: ready, 1.05",
               "version " + std::to_string(component->getDeviceVersion()));
    if (!ready || !pressStart(*component))
        return verify(false, "the transfer starts", ""), DataExchanges {};

    const auto t0 = Clock::now();
    const std::string verdict =
        messageThreadBlocked ? gadget.waitBlocked("verdict", 120000) : gadget.waitFor("verdict", 120000);
    const bool complete =
        runUntil([&] { return component->getStatus() == MainComponent::STATUS_COMPLETE; }, 5000);
    verify(verdict.rfind("verdict ok", 0) == 0, "the controller received every report byte for byte", verdict);
    verify(complete, "the transfer ends in STATUS_COMPLETE",
           "status " + std::to_string(component->getStatus()) + ", " + std::to_string(msSince(t0) / 1000) + " s");

    component.reset();
    return dataExchanges(timed.sent(), readGadgetTimes(timesFile));
}

// hidapi_loop against the same gadget, with nothing of the program holding
// the device; its data exchanges' stages.
DataExchanges measureHidapiLoop(Gadget& gadget, const std::string& loopProgram, const std::string& timesFile,
                                int count, const char* mode = "")
{
    std::vector<Sent> sent;
    const std::string command = loopProgram + " " + std::to_string(count) + " " + mode;
    if (FILE* loop = popen(command.c_str(), "r"))
    {
        unsigned reportCommand;
        unsigned long long start, end, answered;
        while (std::fscanf(loop, "%x %llu %llu %llu", &reportCommand, &start, &end, &answered) == 4)
            sent.push_back({ reportCommand, (int64_t) start, (int64_t) end });
        const int status = pclose(loop);
        if (status != 0)
            std::printf("vm: hidapi loop ended with status %d after %zu reports\n", status, sent.size());
    }
    gadget.send("times");
    if (gadget.waitFor("times", 5000).empty())
        return {};
    return dataExchanges(sent, readGadgetTimes(timesFile));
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
    const bool error = runUntil([&] { return component->getStatus() == MainComponent::STATUS_ERROR; }, 10000);
    check(gone && error, "removal during the transfer ends in STATUS_ERROR",
          "after " + std::to_string(msSince(t0) / 1000) + " s (reply time-out 2 s), status "
              + std::to_string(component->getStatus()));
    component.reset();
}

// ---- the command-line updater --------------------------------------------------

// kvq-t5-update as a child process, its standard output and error in files.
class CommandLineRun
{
public:
    CommandLineRun(const std::string& program, const std::vector<std::string>& arguments, const juce::File& work)
        : m_output(work.getChildFile("cli-stdout.txt")), m_errors(work.getChildFile("cli-stderr.txt"))
    {
        const std::string output = m_output.getFullPathName().toStdString();
        const std::string errors = m_errors.getFullPathName().toStdString();
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            dup2(open("/dev/null", O_RDONLY), 0);
            std::vector<char*> argv { const_cast<char*>(program.c_str()) };
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            const char* environment[] = { "PATH=/bin", "HOME=/tmp", "LANG=C", nullptr };
            execve(program.c_str(), argv.data(), const_cast<char**>(environment));
            _exit(127);
        }
    }

    ~CommandLineRun() { endChild(m_pid, 0); }

    // The exit status once it has ended (the message loop runs meanwhile), or -1.
    int wait(int timeoutMs)
    {
        int status = 0;
        const bool ended = m_pid > 0 && runUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeoutMs);
        m_pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    juce::StringArray outputLines() const { return juce::StringArray::fromLines(m_output.loadFileAsString().trimEnd()); }
    juce::String errors() const { return m_errors.loadFileAsString().trim(); }

private:
    juce::File m_output, m_errors;
    pid_t m_pid = -1;
};

// The time from one data report's arrival at the gadget to the next one's,
// within a segment: the whole exchange as the controller sees it, from any
// host program alike.
std::vector<int64_t> gadgetDataCycles(const std::vector<Received>& received)
{
    std::vector<int64_t> cycles;
    for (size_t i = 0; i + 1 < received.size(); ++i)
        if (received[i].command == MainComponent::CMD_DATA && received[i + 1].command == MainComponent::CMD_DATA)
            cycles.push_back(received[i + 1].in - received[i].in);
    return cycles;
}

// An update by kvq-t5-update --json, confirmed byte for byte by the gadget;
// the gadget's data cycles.
std::vector<int64_t> checkCommandLineUpdate(Gadget& gadget, const std::string& program, const juce::File& work,
                                            const std::string& timesFile)
{
    if (!gadget.plug(KVQ_PRODUCT) || !runUntil([] { return kernelLists(KVQ_PRODUCT); }, PLUG_TIMEOUT_MS))
        return check(false, "kvq-t5-update: the controller plugged in"), std::vector<int64_t> {};
    const auto file = work.getChildFile("KVQ-T5_UP.upd").getFullPathName().toStdString();
    CommandLineRun run(program, { "--json", "--yes", "--file", file, "update" }, work);
    const std::string verdict = gadget.waitFor("verdict", 120000);
    const int status = run.wait(20000);
    const auto lines = run.outputLines();
    juce::var result;
    const bool parsed = juce::JSON::parse(lines[lines.size() - 1], result).wasOk();
    check(verdict.rfind("verdict ok", 0) == 0 && status == 0 && parsed && result["reason"] == juce::var("complete")
              && lines[0].startsWith(R"({"event": "file")"),
          "kvq-t5-update --json update: exit 0, the gadget received every report byte for byte",
          verdict + ", exit " + std::to_string(status)
              + (status == 0 ? std::string()
                             : ", last line " + lines[lines.size() - 1].toStdString() + ", stderr "
                                   + run.errors().toStdString()));
    const auto cycles = gadgetDataCycles(readGadgetTimes(timesFile));
    gadget.unplug();
    return cycles;
}

void checkCommandLineUnplug(Gadget& gadget, const std::string& program, const juce::File& work)
{
    if (!gadget.plug(KVQ_PRODUCT) || !runUntil([] { return kernelLists(KVQ_PRODUCT); }, PLUG_TIMEOUT_MS))
        return check(false, "kvq-t5-update: the controller plugged in");
    gadget.send("unplug-after 40");
    const auto file = work.getChildFile("KVQ-T5_UP.upd").getFullPathName().toStdString();
    CommandLineRun run(program, { "--json", "--yes", "--file", file, "update" }, work);
    const bool gone = !gadget.waitFor("unplugged", 60000).empty();
    const int status = run.wait(30000);
    const auto lines = run.outputLines();
    check(gone && status == 6 && lines[lines.size() - 1].contains(R"("reason": "transfer-failed")"),
          "kvq-t5-update: an unplug in mid-transfer ends with exit 6",
          "exit " + std::to_string(status) + (status == 6 ? std::string() : ", stderr " + run.errors().toStdString()));
}

void reportCommandLineTiming(const std::vector<int64_t>& commandLine, const std::vector<int64_t>& program)
{
    const double commandLineMs = medianUs(commandLine) / 1000.0;
    const double programMs = medianUs(program) / 1000.0;
    std::printf("vm: data exchange at the gadget: kvq-t5-update %.3f ms, window program %.3f ms, ratio %.2f "
                "(medians over %zu and %zu exchanges)\n",
                commandLineMs, programMs, programMs > 0 ? commandLineMs / programMs : 0.0, commandLine.size(),
                program.size());
    std::fflush(stdout);
}

// ---- a user who may not open the controller ----------------------------------
//
// The program runs as an ordinary user (a child process of this test with
// its uid dropped, "--as-user") while the controller's hidraw node belongs
// to root with mode 0600.  The child reports what it sees as lines on its
// standard output; this side checks them, grants access, and sees the child
// take the controller without a replug.

constexpr uid_t TEST_USER = 1000;
constexpr gid_t TEST_GROUP = 1000;

// What the user's program shows, in the order it reports it.
//   link state=S denied=D                      HidCtrl alone, at start-up
//   screen status=S locale=L access=A allow=B unrecognised=U
//                                             MainComponent after OK
//   ready status=S version=V                   after access was granted (or 20 s)
int runAsUser(const juce::File& work)
{
    juce::ScopedJuceInitialiser_GUI juce;
    {
        CountingHandler handler;
        HidCtrl ctrl;
        ctrl.initialize(&handler, 1);
        std::printf("link state=%d denied=%d\n", ctrl.getState(), ctrl.isAccessDenied() ? 1 : 0);
        std::fflush(stdout);
        ctrl.finalize();
    }

    int quits = 0;
    MainComponent component(settingsFor(work, quits));
    component.setSize(420, 170);
    component.getOkButton()->triggerClick();
    runUntil([&] { return component.getStatus() != MainComponent::STATUS_SELECT_LANGUAGE; }, 3000);
    runFor(100);

    juce::String shown;
    auto layout = component.getTextLayout(); // (getGlyph is not const)
    for (int i = 0; i < layout.getNumGlyphs(); ++i)
        shown += juce::String::charToString(layout.getGlyph(i).getCharacter());
    const auto plain = [](const juce::String& text) { return text.removeCharacters(" \t\r\n"); };
    auto& texts = *TxtLoader::getInstance();
    const auto shows = [&](int id, bool withName) {
        const juce::String text = withName ? formatted(texts.getString(id).toRawUTF8(), "KVQ-T5") : texts.getString(id);
        return plain(shown).contains(plain(text)) ? 1 : 0;
    };
    std::printf("screen status=%d locale=%d access=%d allow=%d unrecognised=%d\n", (int) component.getStatus(),
                texts.getLocale(), shows(STR_NO_ACCESS, true), shows(STR_HOWTO_ALLOW, false),
                shows(STR_NOT_RECOGNIZED, true));
    std::fflush(stdout);

    runUntil([&] { return component.getStatus() == MainComponent::STATUS_READY; }, 20000);
    std::printf("ready status=%d version=%d\n", (int) component.getStatus(), component.getDeviceVersion());
    std::fflush(stdout);
    return 0;
}

// The program as TEST_USER: started by fork and exec of this test program.
class UserProgram
{
public:
    UserProgram(const juce::File& work, const juce::File& home) : m_errors(home.getChildFile("stderr.txt"))
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        const std::string self = juce::File("/proc/self/exe").getLinkedTarget().getFullPathName().toStdString();
        const std::string workPath = work.getFullPathName().toStdString();
        const std::string errorsPath = m_errors.getFullPathName().toStdString();
        const std::string homeEntry = "HOME=" + home.getFullPathName().toStdString();
        m_pid = fork();
        if (m_pid == 0)
        {
            const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out[1], 1);
            dup2(errors, 2);
            if (setgroups(0, nullptr) != 0 || setgid(TEST_GROUP) != 0 || setuid(TEST_USER) != 0)
                _exit(126);
            const char* environment[] = { "PATH=/bin", homeEntry.c_str(), "LANG=C", nullptr };
            execle(self.c_str(), self.c_str(), "--as-user", workPath.c_str(), (char*) nullptr, environment);
            _exit(127);
        }
        close(out[1]);
        m_output = out[0];
    }

    ~UserProgram()
    {
        endChild(m_pid, 2000);
        if (m_output >= 0)
            close(m_output);
    }

    // The next line the program reports, if it starts with `prefix`; empty
    // on time-out or end.
    std::string next(const std::string& prefix, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto newline = m_pending.find('\n');
            if (newline != std::string::npos)
            {
                const std::string line = m_pending.substr(0, newline);
                m_pending.erase(0, newline + 1);
                return line.rfind(prefix, 0) == 0 ? line : std::string();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p { m_output, POLLIN, 0 };
            char buffer[256];
            if (left <= 0 || poll(&p, 1, (int) left) <= 0)
                return {};
            const ssize_t length = read(m_output, buffer, sizeof buffer);
            if (length <= 0)
                return {};
            m_pending.append(buffer, (size_t) length);
        }
    }

    // What it wrote to its standard error so far.
    std::vector<std::string> errorLines() const
    {
        juce::StringArray lines;
        lines.addLines(m_errors.loadFileAsString());
        std::vector<std::string> result;
        for (const auto& line : lines)
            if (line.isNotEmpty())
                result.push_back(line.toStdString());
        return result;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
    juce::File m_errors;
};

// A way to give TEST_USER access to the node, and to undo it.
struct AccessGrant
{
    const char* name;
    std::function<bool()> prepare;                    // before the program starts
    std::function<bool(const std::string& node)> grant;
    std::function<void()> undo;
};

bool restrictToRoot(const std::string& node)
{
    struct stat status {};
    return chown(node.c_str(), 0, 0) == 0 && chmod(node.c_str(), 0600) == 0 && stat(node.c_str(), &status) == 0
           && (status.st_mode & 07777) == 0600 && status.st_uid == 0;
}

bool shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

const char* const TEST_RULE = "/etc/udev/rules.d/70-kvq-vmtest.rules";

std::vector<AccessGrant> accessGrants()
{
    return {
        { "chmod 0666 on the node",
          [] { return true; },
          [](const std::string& node) { return chmod(node.c_str(), 0666) == 0; },
          [] {} },
        // systemd-udevd, a rule for this user's uid (the shipped rule's
        // "uaccess" tag needs logind, which the guest does not run), and the
        // commands the program names: reload and trigger, a "change" event.
        { "a udev rule and udevadm trigger",
          [] {
              return shell("/lib/systemd/systemd-udevd --daemon --resolve-names=never")
                     && shell("udevadm settle -t 10");
          },
          [](const std::string&) {
              std::ofstream(TEST_RULE) << "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"bf19\", "
                                          "ATTRS{idProduct}==\"0004\", OWNER=\""
                                       << TEST_USER << "\"\n";
              return shell("udevadm control --reload") && shell("udevadm trigger --subsystem-match=hidraw");
          },
          [] {
              shell("udevadm control --exit");
              std::remove(TEST_RULE);
          } },
    };
}

int field(const std::string& line, const std::string& name)
{
    const auto at = line.find(" " + name + "=");
    return at == std::string::npos ? -99 : std::atoi(line.c_str() + at + name.size() + 2);
}

void checkAccessGranted(const std::string& node, const juce::File& work, const juce::File& home,
                        const AccessGrant& way)
{
    const std::string label = std::string(" [") + way.name + "]";
    if (!way.prepare())
        return check(false, "access for a user" + label, "could not be prepared");
    if (!restrictToRoot(node))
        return way.undo(), check(false, "access for a user" + label, node + " could not be made root-only");

    UserProgram program(work, home);
    const std::string link = program.next("link", 30000);
    check(field(link, "state") == 0 && field(link, "denied") == 1,
          "a user without access: HidCtrl holds nothing and reports access denied" + label,
          link.empty() ? "no report" : link);

    const std::string screen = program.next("screen", 10000);
    check(field(screen, "status") == MainComponent::STATUS_NOT_CONNECTED && field(screen, "locale") == 0
              && field(screen, "access") == 1 && field(screen, "allow") == 1 && field(screen, "unrecognised") == 0,
          "the not-connected screen shows the access text, not the not-recognised steps" + label,
          screen.empty() ? "no report" : screen);

    std::vector<std::string> denials;
    for (const auto& line : program.errorLines())
        if (line.find("permission denied") != std::string::npos)
            denials.push_back(line);
    const bool namesNode = denials.size() == 1 && denials[0].find(" " + node + ": ") != std::string::npos
                           && denials[0].find("70-kvq-t5.rules") != std::string::npos
                           && denials[0].find("udevadm trigger") != std::string::npos;
    check(namesNode, "one line on stderr names the node and the commands that install the rule" + label,
          denials.empty() ? "none" : std::to_string(denials.size()) + " lines, first: " + denials[0]);

    const auto granted = Clock::now();
    const bool grantedOk = way.grant(node);
    const std::string ready = program.next("ready", 30000);
    check(grantedOk && field(ready, "status") == MainComponent::STATUS_READY && field(ready, "version") == 105,
          "access granted: READY with version 1.05, without a replug" + label,
          (ready.empty() ? std::string("no report") : ready) + ", "
              + std::to_string((int) msSince(granted)) + " ms after the grant");
    way.undo();
}

void checkUserWithoutAccess(Gadget& gadget, const juce::File& work)
{
    if (!gadget.plug(KVQ_PRODUCT) || !runUntil([] { return kernelLists(KVQ_PRODUCT); }, PLUG_TIMEOUT_MS))
        return check(false, "access for a user", "the controller was not plugged in");
    const std::string node = findHidraw(KVQ_PRODUCT);

    const juce::File home("/tmp/kvq-user");
    home.createDirectory();
    if (chown(home.getFullPathName().toRawUTF8(), TEST_USER, TEST_GROUP) != 0)
        return check(false, "access for a user", "no home for the user");

    for (const auto& way : accessGrants())
        checkAccessGranted(node, work, home, way);
    gadget.unplug();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--as-user")
        return runAsUser(juce::File(argv[2]));
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: vm_hidtest GADGET-PROGRAM HIDAPI-LOOP-PROGRAM WORK-DIRECTORY "
                             "[COMMAND-LINE-PROGRAM]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File work(argv[3]);
    work.createDirectory();

    const juce::File updateFile = work.getChildFile("KVQ-T5_UP.upd");
    const std::string timesFile = work.getChildFile("gadget-times.txt").getFullPathName().toStdString();
    if (!writeUpdateFile(updateFile))
        return 2;

    {
        Gadget gadget;
        if (!gadget.start(argv[1], updateFile.getFullPathName().toStdString(), timesFile))
            check(false, "gadget started");
        else
        {
            checkDeviceLink(gadget);
            // The kinds of exchange take turns, so that a burst of load on
            // the host falls on each alike; each loop sends as many data
            // reports as a transfer.
            Timings timings;
            std::vector<int64_t> programAtGadget;
            for (int round = 0; round < TIMING_ROUNDS; ++round)
            {
                timings.program.append(checkTransfer(gadget, work, timesFile, false, round));
                const auto cycles = gadgetDataCycles(readGadgetTimes(timesFile));
                programAtGadget.insert(programAtGadget.end(), cycles.begin(), cycles.end());
                timings.loop.append(measureHidapiLoop(gadget, argv[2], timesFile, 250));
                timings.loopWithReader.append(measureHidapiLoop(gadget, argv[2], timesFile, 250, "reader-thread"));
                timings.programBlocked.append(checkTransfer(gadget, work, timesFile, true, round));
            }
            reportTiming(timings);
            checkRemovalDuringTransfer(gadget, work);
            if (argc > 4)
            {
                std::vector<int64_t> commandLine;
                for (int round = 0; round < TIMING_ROUNDS; ++round)
                {
                    const auto cycles = checkCommandLineUpdate(gadget, argv[4], work, timesFile);
                    commandLine.insert(commandLine.end(), cycles.begin(), cycles.end());
                }
                reportCommandLineTiming(commandLine, programAtGadget);
                checkCommandLineUnplug(gadget, argv[4], work);
            }
            checkUserWithoutAccess(gadget, work);
        }
    }
    return reportTotals();
}
