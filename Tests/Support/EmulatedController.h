#pragma once

#include "EmulatedDevice.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <thread>

// A simulated KVQ-T5 in update mode: it answers the transfer protocol like a
// well-behaved controller, from a device-side thread after a configurable
// latency, records every report, checks the firmware it received against
// what the start report announced, and misbehaves on request.
//
//     auto controller = std::make_shared<EmulatedController>();
//     controller->setFinishBusyCount(3);
//     controller->injectFault(5, EmulatedController::Fault::silence());
//     hid.plug(controller);
//     ... run the program's logic ...
//     EXPECT_EQ(controller->receivedReports(), expected);
//     EXPECT_TRUE(controller->checkFirmware().ok());
//
// Its answers:
//   start (0xF0)   -> startOk (0xF8); the segment descriptors say how many data
//                     reports each segment has.  A new start begins afresh.
//   segment (0xF1) -> next (0xF9).
//   data (0xF3)    -> next, or the segment-done code (0xFE unless set
//                     otherwise) for the segment's last report; byte 1 is the
//                     share of announced data reports received so far, in percent.
//   finish (0xF2)  -> finishBusy (0xF7) the configured number of times, with
//                     byte 1 = (i + 1) * 100 / (busy count + 1) for the i-th,
//                     then finishDone (0xFC) with 100.
// A report out of place (data for a segment not started, more data than
// announced, an unknown command) is answered with Reply::rejected; it and any
// report whose unused bytes are not zero count in protocolErrors().
class EmulatedController : public EmulatedDevice
{
public:
    static constexpr int32_t VENDOR_ID = 0xBF19;
    static constexpr int32_t PRODUCT_ID = 4;
    static constexpr int32_t VERSION_NUMBER = 0x0105;

    // The protocol's codes (byte 0 of a report).
    struct Command
    {
        static constexpr uint8_t start = 0xF0;
        static constexpr uint8_t segment = 0xF1;
        static constexpr uint8_t finish = 0xF2;
        static constexpr uint8_t data = 0xF3;
    };
    struct Reply
    {
        static constexpr uint8_t finishBusy = 0xF7;
        static constexpr uint8_t startOk = 0xF8;
        static constexpr uint8_t next = 0xF9;
        static constexpr uint8_t segmentDone2 = 0xFB;
        static constexpr uint8_t finishDone = 0xFC;
        static constexpr uint8_t segmentDone = 0xFE;
        // Not a code of the protocol: what this controller says to a report out of place.
        static constexpr uint8_t rejected = 0xFA;
    };

    static constexpr size_t REPORT_SIZE = 64;
    static constexpr size_t DATA_PER_REPORT = 62;
    static constexpr int SEGMENT_COUNT = 8;

    // Misbehaviour for the reply to one report; the factories give one kind
    // each, and the fields may be combined.
    struct Fault
    {
        static Fault status(uint8_t code);                    // this status code in byte 0
        static Fault silence();                               // no reply at all
        static Fault late(std::chrono::milliseconds delay);   // the reply this much later
        static Fault unplug();                                // pulled off the bus instead of replying
        static Fault replyLength(size_t length);              // a reply shorter or longer than 64 bytes
        // Unsolicited reports (as sendBurst: byte 0 the code, byte 1 a running
        // number) just before the reply, which the host cannot tell from it.
        static Fault burst(size_t count, uint8_t code = 0x5A);
        // Unsolicited reports right after the reply, all of them delivered
        // before the host's next report reaches the device.
        static Fault burstAfter(size_t count, uint8_t code);

        std::optional<uint8_t> statusCode;
        bool silent = false;
        std::chrono::milliseconds delay { 0 };
        bool unplugs = false;
        std::optional<size_t> length;
        size_t burstCount = 0;
        size_t burstAfterCount = 0;
        uint8_t burstCode = 0x5A;
    };

    struct SegmentCheck
    {
        bool announcedWrite = false;
        uint32_t announcedSize = 0;
        uint16_t announcedCrc = 0;
        size_t dataReports = 0;      // data reports received for it
        std::vector<uint8_t> data;   // received data, cut to the announced size
        uint16_t receivedCrc = 0;    // CRC-16/XMODEM of data
        bool complete = false;       // every announced data report arrived
        bool crcMatches = false;
        std::optional<bool> dataMatches; // against expectSegmentData, when given
    };

    struct FirmwareCheck
    {
        bool started = false;        // a start report received
        bool finished = false;       // finishDone given
        int version = 0;             // as announced by the start report
        uint32_t totalSize = 0;
        size_t protocolErrors = 0;
        std::array<SegmentCheck, SEGMENT_COUNT> segments;

        // Started, finished, no protocol error, and every segment with
        // the write flag received completely with the announced CRC (and the
        // expected data, where given).
        bool ok() const;
    };

    explicit EmulatedController(int32_t productID = PRODUCT_ID, int32_t versionNumber = VERSION_NUMBER);
    ~EmulatedController() override;

    // The time between a report and its reply.  With 0 (the default) the
    // reply is given at once, on the thread that sent the report, before its
    // write returns: an instant device.
    void setLatency(std::chrono::microseconds latency);
    // How many finishBusy replies come before finishDone.
    void setFinishBusyCount(int count);
    // The code for a segment's last data report: segmentDone or segmentDone2.
    void setSegmentDoneCode(uint8_t code);
    // Misbehave when replying to the report with this index (0 = the first
    // report received).
    void injectFault(size_t reportIndex, Fault fault);
    // The data that segment `number` (1 to 8) must arrive with.
    void expectSegmentData(int number, std::vector<uint8_t> data);

    // Unsolicited reports now, from the calling thread: byte 0 = `status`,
    // byte 1 = their running number.
    void sendBurst(size_t count, uint8_t status = 0x5A);

    FirmwareCheck checkFirmware() const;
    // The device's own share of the exchanges so far: for each report, the
    // time from its arrival to the moment the answer went out (the latency
    // as it came out, and the time to compute the answer).
    std::chrono::nanoseconds answeringTime() const;
    // Reports that broke the protocol: out of place (answered with
    // Reply::rejected), or with padding bytes that are not zero (answered
    // as usual).
    size_t protocolErrors() const;

    static uint16_t crc16(const uint8_t* data, size_t length);

protected:
    void onOutputReport(const Report& report, size_t index) override;

private:
    struct Segment
    {
        bool write = false;
        uint32_t size = 0;
        uint16_t crc = 0;
        std::vector<uint8_t> received;
        size_t dataReports = 0;
        size_t expectedReports() const { return (size + DATA_PER_REPORT - 1) / DATA_PER_REPORT; }
    };

    struct Action
    {
        std::vector<Report> reports;   // sent together
        bool unplugs = false;
        std::chrono::steady_clock::time_point received; // of the report answered
    };

    Report answer(const Report& report);
    Report reply(uint8_t status, uint8_t percent) const;
    Report reject();
    void requireZeros(const Report& report, size_t from);
    void startTransfer(const Report& report);
    Report startSegment(const Report& report);
    Report receiveData(const Report& report);
    Report finish(const Report& report);
    uint8_t dataPercent() const;
    void schedule(const Report& answer, const Fault& fault, std::chrono::steady_clock::time_point received);
    static std::vector<Report> unsolicited(size_t count, uint8_t code);
    void perform(const Action& action);
    void runActions();

    mutable std::mutex m_stateLock;
    std::chrono::microseconds m_latency { 0 };
    int m_finishBusyCount = 0;
    uint8_t m_segmentDoneCode = Reply::segmentDone;
    std::map<size_t, Fault> m_faults;
    std::map<int, std::vector<uint8_t>> m_expectedData;

    bool m_started = false;
    bool m_finished = false;
    int m_version = 0;
    uint32_t m_totalSize = 0;
    std::array<Segment, SEGMENT_COUNT> m_segments;
    int m_currentSegment = 0; // 1 to 8 while a segment is open
    size_t m_dataReports = 0;
    int m_finishPolls = 0;
    size_t m_protocolErrors = 0;

    // The device side: replies and unplugs due at a time, in order.
    std::mutex m_actionLock;
    std::condition_variable m_actionWake;
    std::multimap<std::chrono::steady_clock::time_point, Action> m_actions;
    bool m_stopping = false;
    std::atomic<int64_t> m_answeringNanoseconds { 0 };
    std::thread m_actionThread;
};
