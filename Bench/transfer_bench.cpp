// What the program's own road costs per exchange of the transfer: the worker
// (FirmwareTransfer) -> HidCtrl::exchange -> the device -> the answer handed
// from the device side straight to the waiting worker, with the real
// MainComponent over the emulated controller and JUCE's message loop running
// as in the program (it still receives every report for the screens).
//
//   exchanges at 0 latency   the controller answers at once, on the thread
//                            that wrote the report: exchanges per second of
//                            the whole road (goal: 60,000 or more), and the
//                            program's own time per exchange (the whole
//                            time less the controller's own answering time)
//   timer at 1 ms            how late the emulator's own 1 ms timer fires
//                            (the controller's share at 1 ms, not the program's)
//   1 MiB at 1 ms latency    a whole update against a controller that answers
//                            after 1 ms; the last lines give the program's own
//                            time per exchange and its overhead over the
//                            controller's own answering time, in percent.
#include <benchmark/benchmark.h>

#include "AlineButton/AlineButton.h"

#include "MessageLoop.h"
#include "UpdaterHarness.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace
{
using Clock = std::chrono::steady_clock;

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
    double deviceSeconds = 0;   // the controller's own answering time

    double programMicrosecondsPerExchange() const
    {
        return (seconds - deviceSeconds) / (double) exchanges * 1e6;
    }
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
    const bool ended = MessageLoop::runAsTheProgram(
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
    run.deviceSeconds = std::chrono::duration<double>(harness.controller().answeringTime()).count();
    return run;
}

void exchangesAtZeroLatency(benchmark::State& state)
{
    const auto firmware = firmwareOf(1024 * 1024);
    size_t exchanges = 0;
    double programSeconds = 0;
    for (auto _ : state)
    {
        const auto run = runUpdate(firmware, std::chrono::microseconds(0));
        if (! run.complete)
            state.SkipWithError("the update did not complete");
        exchanges += run.exchanges;
        programSeconds += run.seconds - run.deviceSeconds;
        state.SetIterationTime(run.seconds);
    }
    state.counters["exchanges/s"] = benchmark::Counter((double) exchanges, benchmark::Counter::kIsRate);
    state.counters["us/exchange"] =
        benchmark::Counter((double) exchanges, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["program us/exchange"] = programSeconds / (double) exchanges * 1e6;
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
    const double nominal = (double) run.exchanges * std::chrono::duration<double>(latency).count();
    std::printf("1 MiB at 1 ms latency: %s, %zu exchanges, %.3f s in all, %.3f s nominal device time, "
                "%.3f s the controller's own answering time (its timer fires late)\n",
                run.complete ? "complete" : "NOT COMPLETE", run.exchanges, run.seconds, nominal, run.deviceSeconds);
    std::printf("program's own time per exchange: %.1f us\n", run.programMicrosecondsPerExchange());
    std::printf("overhead at 1 ms latency: %.2f %%\n", (run.seconds - run.deviceSeconds) / run.deviceSeconds * 100.0);
    return run.complete ? 0 : 1;
}
