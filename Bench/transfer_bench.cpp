// What the program's own road costs per exchange of the transfer: worker ->
// HidCtrl::setData -> device -> reply posted to the message thread ->
// HidCtrl and MainComponent::inputCallBack -> m_replyEvent -> worker, with
// the real MainComponent over the emulated controller.
//
//   exchanges at 0 latency   the controller answers at once: exchanges per
//                            second of the whole road (goal: 20,000 or more)
//   timer at 1 ms            how late the emulator's own 1 ms timer fires
//                            (its part of the overhead below, not the program's)
//   1 MiB at 1 ms latency    the whole update next to the device's own time
//                            (exchanges x 1 ms); the last line gives the
//                            overhead in percent (goal: under 1 %).
#include <benchmark/benchmark.h>

#include "AlineButton/AlineButton.h"

#include "UpdaterHarness.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace juce
{
// JUCE's own wait for the next event on Linux (poll() on the message queue
// and the registered descriptors), which its application loop uses.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;

// Keeps the loop below waking up, so that its time-out is looked at even
// when nothing else happens.
class Heartbeat : public juce::Timer
{
public:
    Heartbeat() { startTimer(50); }
    ~Heartbeat() override { stopTimer(); }
    void timerCallback() override {}
};

// Runs the message loop as the application does, sleeping until the next
// event.  (runDispatchLoopUntil, which the tests use, sleeps a whole
// millisecond whenever the queue is empty: that would be measured as the
// program's own time.)
bool runAsTheApplication(const std::function<bool()>& condition, int timeoutMs)
{
    Heartbeat heartbeat;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (! condition())
    {
        if (Clock::now() >= end)
            return false;
        juce::dispatchNextMessageOnSystemQueue(false);
    }
    return true;
}

// A megabyte of firmware over the eight segments (each below the 24-bit
// limit), all flagged.
Firmware firmwareOf(size_t bytes)
{
    std::array<size_t, Firmware::SEGMENT_COUNT> lengths {};
    for (auto& length : lengths)
        length = bytes / Firmware::SEGMENT_COUNT;
    return Firmware::withLengths(lengths);
}

struct Run
{
    bool complete = false;
    size_t exchanges = 0;
    double seconds = 0;
};

// One whole update from the press of Start to the final status.
Run runUpdate(const Firmware& firmware, std::chrono::microseconds latency)
{
    UpdaterHarness::Options options;
    options.replyTimeoutMs = 2000;
    options.dataTimeoutMs = 2000;
    UpdaterHarness harness(firmware.builder(), options);
    harness.controller().setLatency(latency);
    harness.pressOk();

    auto& component = harness.component();
    const auto start = Clock::now();
    component.getOkButton()->triggerClick();
    const bool ended = runAsTheApplication(
        [&] {
            const auto status = component.getStatus();
            return (status == MainComponent::STATUS_COMPLETE || status == MainComponent::STATUS_ERROR)
                   && ! component.isThreadRunning();
        },
        600000);
    const auto end = Clock::now();

    Run run;
    run.complete = ended && harness.component().getStatus() == MainComponent::STATUS_COMPLETE;
    run.exchanges = harness.controller().receivedReportCount();
    run.seconds = std::chrono::duration<double>(end - start).count();
    return run;
}

void exchangesAtZeroLatency(benchmark::State& state)
{
    const auto firmware = firmwareOf(256 * 1024);
    size_t exchanges = 0;
    for (auto _ : state)
    {
        const auto run = runUpdate(firmware, std::chrono::microseconds(0));
        if (! run.complete)
            state.SkipWithError("the update did not complete");
        exchanges += run.exchanges;
        state.SetIterationTime(run.seconds);
    }
    state.counters["exchanges/s"] = benchmark::Counter((double) exchanges, benchmark::Counter::kIsRate);
    state.counters["us/exchange"] =
        benchmark::Counter((double) exchanges, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The emulated controller waits for its replies' due time on a condition
// variable, as measured here.
void timerAtOneMillisecond(benchmark::State& state)
{
    std::mutex lock;
    std::condition_variable wake;
    double lateness = 0;
    for (auto _ : state)
    {
        std::unique_lock<std::mutex> guard(lock);
        const auto due = Clock::now() + std::chrono::milliseconds(1);
        while (Clock::now() < due)
            wake.wait_until(guard, due);
        lateness += std::chrono::duration<double, std::micro>(Clock::now() - due).count();
    }
    state.counters["late us"] = lateness / (double) state.iterations();
}

BENCHMARK(exchangesAtZeroLatency)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(timerAtOneMillisecond)->Iterations(2000)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto latency = std::chrono::milliseconds(1);
    const auto run = runUpdate(firmwareOf(1024 * 1024), latency);
    const double device = (double) run.exchanges * std::chrono::duration<double>(latency).count();
    const double overhead = (run.seconds - device) / device * 100.0;
    std::printf("1 MiB at 1 ms latency: %s, %zu exchanges, %.3f s in all, %.3f s device time, %.1f us per exchange over it\n",
                run.complete ? "complete" : "NOT COMPLETE", run.exchanges, run.seconds, device,
                (run.seconds - device) / (double) run.exchanges * 1e6);
    std::printf("overhead at 1 ms latency: %.2f %%\n", overhead);
    return run.complete ? 0 : 1;
}
