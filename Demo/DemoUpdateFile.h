#pragma once

#include <cstddef>

// The update file the demo build ships beside its program, and where in the
// transfer of that file the demo controller's faults strike.  Eight segments
// of 50 KB, all sent: about 6,600 exchanges, some 15 seconds at the demo
// controller's 2 ms per exchange.
namespace DemoUpdateFile
{
constexpr int VERSION = 123;                // shown as 1.23
constexpr int SEGMENT_COUNT = 8;
constexpr size_t SEGMENT_SIZE = 50 * 1024;
constexpr size_t DATA_PER_REPORT = 62;
constexpr size_t DATA_REPORTS_PER_SEGMENT = (SEGMENT_SIZE + DATA_PER_REPORT - 1) / DATA_PER_REPORT;

// Index of a report in the controller's order of receipt: the start report,
// then per segment its segment report and its data reports, then the finish
// polls.
constexpr size_t segmentReport(int k) { return 1 + (size_t) k * (1 + DATA_REPORTS_PER_SEGMENT); }
constexpr size_t dataReport(int k, size_t j) { return segmentReport(k) + 1 + j; }
constexpr size_t firstFinishReport() { return segmentReport(SEGMENT_COUNT); }
} // namespace DemoUpdateFile
