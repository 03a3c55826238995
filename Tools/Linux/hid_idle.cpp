// Measures what the device link costs while the program waits for the
// controller: starts HidCtrl on the platform's HID access, runs JUCE's message
// loop for a while (10 s unless a number of seconds is given) and prints the
// CPU time and the number of times the process went to sleep and woke up.
//
//     build/tools/hid_idle [seconds]

#include "includes/includes.h"

#include "HidCtrl/HidCtrl.h"
#include "Hid/LinuxHidAccess.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace
{
class CountingHandler : public HidHandler
{
public:
    void removalCallBack() override { ++removals; }
    void matchingCallBack() override { ++matchings; }
    void inputCallBack() override { ++inputs; }
    int removals = 0;
    int matchings = 0;
    int inputs = 0;
};

double cpuMilliseconds(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Voluntary context switches of the calling thread: each one is a sleep, so
// each is followed by a wake-up.
long threadSleeps()
{
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    juce::ScopedJuceInitialiser_GUI juce;
    auto* messageManager = juce::MessageManager::getInstance();

    CountingHandler handler;
    auto* ctrl = new HidCtrl();
    const bool started = ctrl->initialize(&handler, 1);

    auto& access = static_cast<LinuxHidAccess&>(HidAccess::get());
    const int fd = access.getWatchedFd();
    const auto watched = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::printf("link started: %s, controller held: %s, monitor source: %s, monitor fd %d %s\n",
                started ? "yes" : "no", ctrl->getState() != 0 ? "yes" : "no",
                access.getMonitorSource() != nullptr ? access.getMonitorSource() : "none", fd,
                std::find(watched.begin(), watched.end(), fd) != watched.end() ? "watched by the event loop"
                                                                              : "NOT watched");

    // Ends the loop from another thread that sleeps the whole time, so that
    // the loop itself has nothing to do but wait.
    std::mutex lock;
    std::condition_variable wake;
    bool quit = false;
    std::thread stopper([&] {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait_for(guard, std::chrono::seconds(seconds), [&] { return quit; });
        messageManager->stopDispatchLoop();
    });

    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const long sleepsBefore = threadSleeps();
    const auto start = std::chrono::steady_clock::now();

    messageManager->runDispatchLoop();

    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long sleepsAfter = threadSleeps();
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    {
        const std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    wake.notify_all();
    stopper.join();

    std::printf("idle %.2f s: CPU %.2f ms (%.4f %%), message thread woke %ld times, process: %ld voluntary and "
                "%ld involuntary context switches; device events: %d matching, %d removal, %d input\n",
                elapsed, cpuMilliseconds(after) - cpuMilliseconds(before),
                (cpuMilliseconds(after) - cpuMilliseconds(before)) / (elapsed * 10.0), sleepsAfter - sleepsBefore,
                after.ru_nvcsw - before.ru_nvcsw, after.ru_nivcsw - before.ru_nivcsw, handler.matchings,
                handler.removals, handler.inputs);

    ctrl->finalize();
    delete ctrl;
    return 0;
}
