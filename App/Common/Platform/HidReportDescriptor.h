#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What one top-level collection of a HID device offers: its usage and the
// size of its reports.  Windows makes each top-level collection a device
// interface of its own; on Linux a hidraw node holds all the collections of
// its USB interface.
struct HidCollection
{
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // The largest input and output report, in bytes, without the report ID.
    uint32_t inputReportSize = 0;
    uint32_t outputReportSize = 0;
    // Its reports carry a report ID (a byte in front on the wire).
    bool numberedReports = false;

    bool operator==(const HidCollection& other) const
    {
        return usagePage == other.usagePage && usage == other.usage && inputReportSize == other.inputReportSize
               && outputReportSize == other.outputReportSize && numberedReports == other.numberedReports;
    }
    bool operator!=(const HidCollection& other) const { return !(*this == other); }
};

// Reads a HID report descriptor (the device's own description of its
// reports, in the item format of USB HID 1.11) far enough to tell its
// top-level collections apart.  Input from a device: every length is checked,
// and a descriptor that is cut short, or whose collections do not nest,
// yields nothing.
class HidReportDescriptor
{
public:
    static std::vector<HidCollection> topLevelCollections(const uint8_t* descriptor, size_t length);
};
