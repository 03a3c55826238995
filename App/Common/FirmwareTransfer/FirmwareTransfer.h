#pragma once

#include "includes/includes.h"
#include "HidUtil/HidExchange.h"
#include "Platform/HidDevice.h"
#include "UpdateFile/UpdateFile.h"

#include <atomic>
#include <optional>
#include <string>

class HidCtrl;

// The firmware transfer: the conversation of 64-byte reports that takes the
// segments of a validated update file to the controller in its update mode,
// each report answered by the controller with a status code.
//
//   start    0xF0  version, total size and the eight segment descriptors;
//                  answered 0xF8
//   segment  0xF1  per segment to be written; 0xF9 to go on, anything else
//                  skips the segment
//   data     0xF3  62 bytes each; 0xF9, or 0xFE / 0xFB for a segment's last
//   finish   0xF2  polled until 0xFC, 0xF7 meaning "still busy"
//
// Replies carry a percentage in byte 1, which becomes the progress.  The
// finish polls run also after a failed segment, and can only add a failure.
//
// Before its first report it claims the controller (HidDevice::claimForUpdate)
// and keeps the claim to its end, so that no other program talks to the
// controller meanwhile; a controller claimed elsewhere is sent nothing.
//
// It runs on the transfer worker; stop() may be called from any thread.
class FirmwareTransfer
{
public:
    // Commands and the controller's status codes (byte 0 of a report).
    enum : unsigned char
    {
        CMD_START = 0xF0,
        CMD_SEGMENT = 0xF1,
        CMD_FINISH = 0xF2,
        CMD_DATA = 0xF3,
        RES_FINISH_BUSY = 0xF7,
        RES_START_OK = 0xF8,
        RES_NEXT = 0xF9,
        RES_SEGMENT_DONE2 = 0xFB,
        RES_FINISH_DONE = 0xFC,
        RES_SEGMENT_DONE = 0xFE
    };

    static constexpr int REPORT_SIZE = 64;
    static constexpr int DATA_BYTES_PER_REPORT = REPORT_SIZE - 2;

    // What the start-up check established about the update file.  The
    // transfer opens the file again when it begins and holds it to its end.
    struct Image
    {
        FilePath file;
        UpdateFile::Identity identity;
        int version = -1;
        int totalSize = 0;
        UpdateFile::Segments segments;
    };

    struct Timing
    {
        int replyTimeoutMs;      // start, segment and finish replies
        int dataTimeoutMs;       // each data reply
        int finishPollPauseMs;   // between finish polls
        int finishBusyTimeoutMs; // how long a controller may stay busy finishing
        int writeTimeoutMs = HidWriteBound::DEFAULT_TIMEOUT_MS; // for the controller to take a report
    };

    // How long the one finish report after a stop may wait to be taken: the
    // quit it belongs to must stay quick.
    static constexpr int FINISH_AFTER_STOP_WRITE_MS = 250;

    FirmwareTransfer(HidCtrl& link, const Image& image, const Timing& timing, std::atomic<double>& progress);

    // Worker thread.  Claims the device that HidCtrl numbered `generation`
    // for this transfer; run() does so itself unless it was done before.
    // Taken, the claim lasts until run() ends.
    HidClaim claim(uint64_t generation);

    // The whole conversation with the device that HidCtrl numbered
    // `generation`; nothing goes to any other.  True when the controller
    // confirmed every step.
    bool run(uint64_t generation);

    // After run() or claim(): another program was updating the controller,
    // and nothing was sent to it.
    bool claimRefused() const noexcept { return m_claim == HidClaim::busy; }

    // Ends the transfer soon, from any thread: a report being written is cut
    // short where the system allows it (not on Linux, whose kernel gives up
    // on a report after 5 s), the reply being waited for is no longer
    // awaited, no further segment or data report is sent, and a controller
    // that accepted the start receives one finish report, whose answer is
    // not awaited either; it is not sent to a controller that did not take
    // the report before it, which would hold the quit up as long again.
    void stop();

    // After a failed run: where and how it failed and how much the controller
    // had confirmed, as one line; empty after a success.
    const std::string& failureDescription() const noexcept { return m_failure; }
    // The name the failure line begins with (the window program's by default).
    void setProgramName(const std::string& name) { m_programName = name; }

    // Any thread: the data bytes the controller has confirmed so far.
    juce::int64 confirmedBytes() const noexcept { return m_confirmedBytes.load(); }
    // The data bytes a whole transfer of the image sends: those of the
    // segments to be written.
    static juce::int64 bytesToSend(const Image& image);

    // Builds the start report of an image (64 bytes).
    static void buildStartReport(const Image& image, unsigned char* report);

private:
    struct Reply
    {
        unsigned char code = 0;
        unsigned char percent = 0;
    };

    bool converse();
    bool sendSegments(RegularFile& file);
    bool readSegment(RegularFile& file, int k, juce::HeapBlock<unsigned char>& data);
    bool sendSegment(int k, const juce::HeapBlock<unsigned char>& data);
    bool finish();
    void sendFinishAfterStop();
    bool exchange(const unsigned char* report, int timeoutMs, Reply& reply);
    bool expect(const Reply& reply, bool accepted);
    bool pause(int milliseconds);
    void setProgress(double fraction);

    // Notes the first failure only: what came after it follows from it.
    void fail(const std::string& what);
    std::string where() const;

    HidCtrl& m_link;
    const Image m_image;
    const Timing m_timing;
    std::atomic<double>& m_progress;

    uint64_t m_generation = 0;
    std::optional<HidClaim> m_claim;
    std::atomic<bool> m_stop { false };
    juce::WaitableEvent m_stopEvent { true };

    // Where the conversation is, for the failure line.
    int m_segment = 0;      // 1 to 8 while a segment is sent
    int m_dataReport = 0;   // 1-based, while data are sent
    int m_finishPoll = 0;   // 1-based, while finishing
    std::atomic<juce::int64> m_confirmedBytes { 0 };
    double m_progressPercent = 0.0;
    bool m_lastWriteFailed = false;
    std::string m_programName = "KVQUpdateProgram";
    std::string m_failure;
};
