#include "FirmwareTransfer/FirmwareTransfer.h"

#include "HidCtrl/HidCtrl.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Bytes of the value beyond the given count are dropped: 0x012345 in 3 bytes is stored as 45 23
// 01.
void putLittleEndian(unsigned char* destination, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        destination[i] = (unsigned char) (value >> (8 * i));
}

std::string hexCode(unsigned char code)
{
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", code);
    return text;
}
} // namespace

// The image and timing are copied, but the link and the progress are held by reference and must
// outlive the transfer.
FirmwareTransfer::FirmwareTransfer(HidCtrl& link, const Image& image, const Timing& timing,
                                   std::atomic<double>& progress)
    : m_link(link), m_image(image), m_timing(timing), m_progress(progress)
{
}

void FirmwareTransfer::stop()
{
    // The flag is set before anything is woken, so that a wait that ends finds it set. The event
    // stays signalled, so a pause that begins after the stop ends at once too.
    m_stop = true;
    m_stopEvent.signal();
    m_link.interruptExchange();
}

HidClaim FirmwareTransfer::claim(uint64_t generation)
{
    if (! m_claim.has_value() || m_generation != generation)
    {
        m_generation = generation;
        m_claim = m_link.claimDevice(generation);
        // Said here, not in run(): the window claims first, and writes this
        // line without running.
        if (*m_claim == HidClaim::busy)
            m_failure = m_programName + ": the update did not start: another program is updating the controller; "
                                        "nothing was sent";
    }
    return *m_claim;
}

bool FirmwareTransfer::run(uint64_t generation)
{
    setProgress(0.0);
    bool confirmed = false;
    if (m_image.totalSize == 0)
        fail("the update file holds no data");
    else if (m_stop)
        fail("stopped before it began");
    else
        switch (claim(generation))
        {
            case HidClaim::taken: confirmed = converse(); break;
            case HidClaim::busy: break;
            case HidClaim::failed: fail("the controller could not be claimed for the update"); break;
        }

    // The finish report has gone out, the controller has gone, or nothing
    // was sent; a claim taken before run() was asked for ends here too.
    if (m_claim == HidClaim::taken)
    {
        m_link.releaseClaim();
        m_claim.reset();
    }
    return confirmed;
}

bool FirmwareTransfer::converse()
{
    // Open from before the start report to the end: every segment is read
    // through this one handle, from the very file validated at start-up,
    // which no other program may change or remove meanwhile where the
    // system allows such a hold.
    const auto file = UpdateFile::reopen(m_image.file, m_image.identity);
    if (file == nullptr)
    {
        fail("the update file has changed since the program started");
        return false;
    }

    unsigned char report[REPORT_SIZE];
    buildStartReport(m_image, report);
    Reply reply;
    // A start that is not accepted ends it: nothing has begun to finish.
    if (! exchange(report, m_timing.replyTimeoutMs, reply) || ! expect(reply, reply.code == RES_START_OK))
        return false;

    const bool sent = sendSegments(*file);
    const bool finished = finish();
    return sent && finished;
}

void FirmwareTransfer::buildStartReport(const Image& image, unsigned char* report)
{
    // Byte 1 and the bytes from 55 on are not written below and stay zero: the eight descriptors
    // of six bytes fill 7 to 54.
    std::memset(report, 0, REPORT_SIZE);
    report[0] = CMD_START;
    // Twelve bits of version: bits 11..4, then bits 3..0 in the upper nibble.
    report[2] = (unsigned char) ((image.version >> 4) & 0xFF);
    // Version 0x123 gives 0x12 in byte 2 and 0x30 in byte 3.
    report[3] = (unsigned char) ((image.version & 0x0F) << 4);
    putLittleEndian(report + 4, (uint32_t) image.totalSize, 3);
    for (int k = 0; k < UpdateFile::SEGMENT_COUNT; ++k)
    {
        // A descriptor holds the segment number with the write flag in its top bit, three bytes of
        // size and two of checksum. For k = 2 it starts at byte 19, and its first byte is 0x83 if
        // the segment is to be written.
        unsigned char* descriptor = report + 7 + 6 * k;
        descriptor[0] = (unsigned char) ((k + 1) | (image.segments.write[k] ? 0x80 : 0x00));
        putLittleEndian(descriptor + 1, image.segments.size[k], 3);
        putLittleEndian(descriptor + 4, image.segments.crc[k], 2);
    }
}

juce::int64 FirmwareTransfer::bytesToSend(const Image& image)
{
    juce::int64 bytes = 0;
    for (int k = 0; k < UpdateFile::SEGMENT_COUNT; ++k)
        if (image.segments.write[k])
            bytes += image.segments.size[k];
    return bytes;
}

bool FirmwareTransfer::sendSegments(RegularFile& file)
{
    for (int k = 0; k < UpdateFile::SEGMENT_COUNT; ++k)
    {
        m_segment = k + 1;
        m_dataReport = 0;

        juce::HeapBlock<unsigned char> data;
        if (! readSegment(file, k, data))
            return false;
        if (! m_image.segments.write[k])
            continue;

        unsigned char report[REPORT_SIZE] = { CMD_SEGMENT, (unsigned char) (k + 1) };
        Reply reply;
        if (! exchange(report, m_timing.replyTimeoutMs, reply))
            return false;
        // The controller declines this segment: its data are skipped.
        if (reply.code != RES_NEXT)
            continue;
        if (! sendSegment(k, data))
            return false;
    }
    return true;
}

// Reads segment k's data again.  They must be the ones validated at
// start-up: the controller is told their checksums in the start report, and
// the file may have been changed where it is (only Windows can forbid that).
bool FirmwareTransfer::readSegment(RegularFile& file, int k, juce::HeapBlock<unsigned char>& data)
{
    const uint32_t size = m_image.segments.size[k];
    data.malloc(std::max<size_t>(size, 1));
    std::memset(data.get(), 0xFF, size);

    const auto offset = UpdateFile::segmentDataOffset(m_image.segments.size, k);
    if (! UpdateFile::readPart(file, offset, data.get(), size)
        || UpdateFile::calcCRC(data.get(), (int) size) != m_image.segments.crc[k])
    {
        fail("the update file has changed since the program started");
        return false;
    }
    return true;
}

bool FirmwareTransfer::sendSegment(int k, const juce::HeapBlock<unsigned char>& data)
{
    const int size = (int) m_image.segments.size[k];
    // Rounded up: 125 bytes take three reports, of 62, 62 and 1 bytes. An empty segment takes none
    // and succeeds.
    const int reports = size / DATA_BYTES_PER_REPORT + (size % DATA_BYTES_PER_REPORT != 0 ? 1 : 0);
    for (int j = 0; j < reports; ++j)
    {
        m_dataReport = j + 1;
        // This is still the percentage from the previous answer; the one for this report is shown
        // on the next round or by the finish polls.
        setProgress(m_progressPercent / 100.0);

        unsigned char report[REPORT_SIZE] = { CMD_DATA, (unsigned char) (k + 1) };
        const int offset = DATA_BYTES_PER_REPORT * j;
        const int count = std::min(DATA_BYTES_PER_REPORT, size - offset);
        std::memcpy(report + 2, data.get() + offset, (size_t) count);

        Reply reply;
        if (! exchange(report, m_timing.dataTimeoutMs, reply))
            return false;
        // The last report must be answered with a "done" code and the earlier ones with RES_NEXT;
        // a segment that ends too early or too late by the controller's count is a failure.
        const bool last = j == reports - 1;
        if (! expect(reply, last ? (reply.code == RES_SEGMENT_DONE || reply.code == RES_SEGMENT_DONE2)
                                 : reply.code == RES_NEXT))
            return false;
        // Counted only after the answer was accepted, so the failure line never includes a report
        // that was sent but not confirmed.
        m_progressPercent = reply.percent;
        m_confirmedBytes += count;
    }
    return true;
}

// Polls until the controller has finished, also after a failed segment; it
// may stay busy no longer than the bound.  A stop ends the polling; the
// controller has had its finish report then.
bool FirmwareTransfer::finish()
{
    m_segment = 0;
    m_dataReport = 0;
    if (m_stop)
    {
        sendFinishAfterStop();
        return false;
    }

    // The bound is tested only after a busy answer, so one poll goes out even with a bound of 0,
    // and the last poll may end after the deadline.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + m_timing.finishBusyTimeoutMs;
    unsigned char report[REPORT_SIZE] = { CMD_FINISH };
    for (m_finishPoll = 1;; ++m_finishPoll)
    {
        Reply reply;
        if (! exchange(report, m_timing.replyTimeoutMs, reply)
            || ! expect(reply, reply.code == RES_FINISH_DONE || reply.code == RES_FINISH_BUSY))
            return false;
        setProgress(reply.percent / 100.0);

        const bool last = reply.code == RES_FINISH_DONE;
        if (! last && juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            fail("the controller was still busy after " + std::to_string(m_timing.finishBusyTimeoutMs) + " ms");
            return false;
        }
        // The pause also follows the final answer, with the claim still held. A stop during that
        // pause does not turn the success into a failure.
        const bool paused = pause(m_timing.finishPollPauseMs);
        if (last)
            return true;
        if (! paused)
        {
            fail("stopped: the program was quit");
            return false;
        }
    }
}

// The one finish report after a stop, to a controller that accepted the
// start: sent with a short bound, its answer not awaited.
void FirmwareTransfer::sendFinishAfterStop()
{
    fail("stopped: the program was quit");
    if (m_lastWriteFailed)
        return;
    // The stop cuts writes that were under way when it came, not this one.
    static const std::atomic<bool> notCut { false };
    unsigned char report[REPORT_SIZE] = { CMD_FINISH };
    m_link.exchange(report, REPORT_SIZE, 0, m_generation, notCut, FINISH_AFTER_STOP_WRITE_MS);
}

bool FirmwareTransfer::exchange(const unsigned char* report, int timeoutMs, Reply& reply)
{
    if (m_stop)
    {
        fail("stopped: the program was quit");
        return false;
    }

    const auto exchanged = m_link.exchange(report, REPORT_SIZE, timeoutMs, m_generation, m_stop,
                                           m_timing.writeTimeoutMs);
    m_lastWriteFailed = exchanged.result == HidExchange::sendFailed;
    switch (exchanged.result)
    {
        case HidExchange::answered:
            // Bytes a short reply lacks read as zero.
            reply.code = exchanged.reply.size() > 0 ? exchanged.reply[0] : 0;
            reply.percent = exchanged.reply.size() > 1 ? exchanged.reply[1] : 0;
            return true;
        case HidExchange::noDevice:
        case HidExchange::deviceGone: fail("the controller was removed"); return false;
        case HidExchange::sendFailed: fail("the report could not be written"); return false;
        case HidExchange::timedOut: fail("no answer within " + std::to_string(timeoutMs) + " ms"); return false;
        case HidExchange::stopped: fail("stopped: the program was quit"); return false;
    }
    return false;
}

bool FirmwareTransfer::expect(const Reply& reply, bool accepted)
{
    if (! accepted)
        fail("answer " + hexCode(reply.code));
    return accepted;
}

// False when the pause was cut short by a stop.
bool FirmwareTransfer::pause(int milliseconds)
{
    // wait() is true when signalled and false when the time ran out; the flag is tested as well
    // for a stop that comes just as the time runs out.
    return ! m_stopEvent.wait((double) milliseconds) && ! m_stop;
}

void FirmwareTransfer::setProgress(double fraction)
{
    m_progress.store(fraction);
}

void FirmwareTransfer::fail(const std::string& what)
{
    if (! m_failure.empty())
        return;
    const juce::int64 total = m_image.totalSize;
    m_failure = m_programName + ": the update failed at " + where() + ": " + what + "; "
              + std::to_string(m_confirmedBytes.load()) + " of " + std::to_string(total) + " bytes confirmed";
}

std::string FirmwareTransfer::where() const
{
    // The order matters: the latest stage is tested first, and a data report is named before its
    // segment alone.
    if (m_finishPoll > 0)
        return "finish poll " + std::to_string(m_finishPoll);
    if (m_dataReport > 0)
        return "data report " + std::to_string(m_dataReport) + " of segment " + std::to_string(m_segment);
    if (m_segment > 0)
        return "segment " + std::to_string(m_segment);
    return "the start";
}
