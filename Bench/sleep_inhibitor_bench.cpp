// What asking logind not to sleep costs, on a private bus with
// python3-dbusmock's logind: the time from the request to the granted lock
// (thread start, connection, authentication, Inhibit and its reply) and its
// release, and the time to find that no lock can be had.  The request runs
// off the message thread, so none of it holds up the window; these figures say
// how soon the protection is in place.
#include "PrivateSystemBus.h"
#include "Sleep/LogindInhibitLock.h"

#include <benchmark/benchmark.h>

namespace
{
enum class Logind { present, absent };

void takeAndRelease(benchmark::State& state, Logind logind)
{
    const auto missing = PrivateSystemBus::missingTools();
    if (missing.isNotEmpty())
    {
        state.SkipWithError(("needs " + missing).toRawUTF8());
        return;
    }
    PrivateSystemBus bus;
    if (! bus.isRunning() || (logind == Logind::present && ! bus.startLogind()))
    {
        state.SkipWithError("the private bus or its logind did not start");
        return;
    }

    const bool expectHeld = logind == Logind::present;
    for (auto _ : state)
    {
        LogindInhibitLock lock;
        if (lock.isHeld() != expectHeld)
        {
            state.SkipWithError("unexpected outcome of the request");
            break;
        }
    }
}

void BM_LockGrantedAndReleased(benchmark::State& state)
{
    takeAndRelease(state, Logind::present);
}

void BM_NoLogindOnTheBus(benchmark::State& state)
{
    takeAndRelease(state, Logind::absent);
}
} // namespace

BENCHMARK(BM_LockGrantedAndReleased)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoLogindOnTheBus)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
