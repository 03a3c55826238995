// How much validating the update file costs beside merely reading it: the
// whole check, the read alone, and a plain bit-by-bit CRC over the same
// bytes.  A file of nearly 16 MiB (the most the start report can describe);
// it sits in the page cache, so "read" is mostly a copy.
#include <benchmark/benchmark.h>

#include "UpdateFile/UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <cstdio>
#include <map>

namespace
{
constexpr size_t segmentLength = 2 * 1024 * 1024 - 64 * 1024; // eight of them stay below 2^24

juce::File benchFile;
std::vector<unsigned char> fileBytes;

void checkWholeFile(benchmark::State& state)
{
    for (auto _ : state)
    {
        UpdateFile::Segments segments;
        int version = 0;
        benchmark::DoNotOptimize(UpdateFile::check(benchFile, UpdateFile::MODEL_ID, &version, segments));
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) fileBytes.size());
}

void readWholeFile(benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::MemoryBlock bytes;
        benchmark::DoNotOptimize(UpdateFile::readFile(benchFile, bytes));
        benchmark::DoNotOptimize(bytes.getData());
    }
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) fileBytes.size());
}

void bitwiseCrc(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(UpdateFileBuilder::bitwiseCrc(fileBytes.data(), fileBytes.size()));
    state.SetBytesProcessed((int64_t) state.iterations() * (int64_t) fileBytes.size());
}

// Shows the runs as usual and keeps each benchmark's median.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    UpdateFileBuilder builder;
    for (int k = 0; k < UpdateFileBuilder::SEGMENT_COUNT; ++k)
        builder.segment(k, UpdateFileBuilder::randomData(segmentLength, (uint32_t) k));
    juce::TemporaryFile temporary(".upd");
    benchFile = temporary.getFile();
    fileBytes = builder.build();
    if (! builder.writeTo(benchFile))
        return 1;

    UpdateFile::Segments segments;
    const int size = UpdateFile::check(benchFile, UpdateFile::MODEL_ID, nullptr, segments);
    if (size != (int) builder.payloadSize())
    {
        std::fprintf(stderr, "the benchmark file is not valid: check gave %d\n", size);
        return 1;
    }

    benchmark::RegisterBenchmark("check", checkWholeFile)->Unit(benchmark::kMillisecond)->Repetitions(15);
    benchmark::RegisterBenchmark("read", readWholeFile)->Unit(benchmark::kMillisecond)->Repetitions(15);
    benchmark::RegisterBenchmark("bitwise_crc", bitwiseCrc)->Unit(benchmark::kMillisecond)->Repetitions(3);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (reporter.medians.count("check") != 0 && reporter.medians.count("read") != 0)
        std::printf("check/read ratio: %.2f\n", reporter.medians["check"] / reporter.medians["read"]);
    return 0;
}
