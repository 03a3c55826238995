/*
 * Plays the device's side of a firmware transfer. onOutputReport takes each report into the
 * transfer's state and works out the answer, schedule applies the fault planted for that report's
 * index, and perform sends the result, either at once on the calling thread or later on
 * m_actionThread. m_stateLock guards the transfer and the settings, m_actionLock the queue of
 * delayed actions; they are not held together. Afterwards checkFirmware compares what arrived with
 * what the start report announced.
 */
#include "EmulatedController.h"

#include <algorithm>

using Clock = std::chrono::steady_clock;

EmulatedController::Fault EmulatedController::Fault::status(uint8_t code)
{
    Fault fault;
    fault.statusCode = code;
    return fault;
}

EmulatedController::Fault EmulatedController::Fault::silence()
{
    Fault fault;
    fault.silent = true;
    return fault;
}

EmulatedController::Fault EmulatedController::Fault::late(std::chrono::milliseconds delay)
{
    Fault fault;
    fault.delay = delay;
    return fault;
}

EmulatedController::Fault EmulatedController::Fault::unplug()
{
    Fault fault;
    fault.unplugs = true;
    return fault;
}

EmulatedController::Fault EmulatedController::Fault::replyLength(size_t length)
{
    Fault fault;
    fault.length = length;
    return fault;
}

// These reports go out ahead of the answer, and even when the answer itself is withheld.
EmulatedController::Fault EmulatedController::Fault::burst(size_t count, uint8_t code)
{
    Fault fault;
    fault.burstCount = count;
    fault.burstCode = code;
    return fault;
}

// These follow the answer and are dropped along with it if the fault is also silent or unplugs.
EmulatedController::Fault EmulatedController::Fault::burstAfter(size_t count, uint8_t code)
{
    Fault fault;
    fault.burstAfterCount = count;
    fault.burstCode = code;
    return fault;
}

bool EmulatedController::FirmwareCheck::ok() const
{
    if (!started || !finished || protocolErrors != 0)
        return false;

    // A segment not announced for writing passes whatever it holds; one without expected data is
    // judged by completeness and CRC alone.
    return std::all_of(segments.begin(), segments.end(), [](const SegmentCheck& segment) {
        return !segment.announcedWrite
               || (segment.complete && segment.crcMatches && segment.dataMatches.value_or(true));
    });
}

// The thread can run before this constructor ends, so the lock, the condition variable and the
// queue it uses must be declared ahead of m_actionThread.
EmulatedController::EmulatedController(int32_t productID, int32_t versionNumber)
    : EmulatedDevice(VENDOR_ID, productID, versionNumber), m_actionThread([this] { runActions(); })
{
}

EmulatedController::~EmulatedController()
{
    {
        // Set under the lock so that the thread cannot miss the wake-up between testing the flag
        // and starting to wait. Actions still queued are dropped; one being performed is finished
        // before join returns.
        const std::lock_guard<std::mutex> lock(m_actionLock);
        m_stopping = true;
    }
    m_actionWake.notify_all();
    m_actionThread.join();
}

void EmulatedController::setLatency(std::chrono::microseconds latency)
{
    const std::lock_guard<std::mutex> lock(m_stateLock);
    m_latency = latency;
}

void EmulatedController::setFinishBusyCount(int count)
{
    const std::lock_guard<std::mutex> lock(m_stateLock);
    m_finishBusyCount = count;
}

void EmulatedController::setSegmentDoneCode(uint8_t code)
{
    const std::lock_guard<std::mutex> lock(m_stateLock);
    m_segmentDoneCode = code;
}

// A second fault for the same index replaces the first.
void EmulatedController::injectFault(size_t reportIndex, Fault fault)
{
    const std::lock_guard<std::mutex> lock(m_stateLock);
    m_faults[reportIndex] = fault;
}

// Segments are numbered from 1 here, as in the reports; checkFirmware looks them up by k + 1.
void EmulatedController::expectSegmentData(int number, std::vector<uint8_t> data)
{
    const std::lock_guard<std::mutex> lock(m_stateLock);
    m_expectedData[number] = std::move(data);
}

// Goes out directly on the caller's thread, past the queue of delayed answers, and leaves the
// transfer's state as it is.
void EmulatedController::sendBurst(size_t count, uint8_t status)
{
    for (const auto& report : unsolicited(count, status))
        sendInputReport(report);
}

std::vector<EmulatedController::Report> EmulatedController::unsolicited(size_t count, uint8_t code)
{
    std::vector<Report> reports;
    for (size_t i = 0; i < count; ++i)
    {
        Report report(REPORT_SIZE, 0);
        report[0] = code;
        // A running number in the byte where answers carry the percentage; it wraps to 0 after
        // 255.
        report[1] = static_cast<uint8_t>(i);
        reports.push_back(report);
    }
    return reports;
}

size_t EmulatedController::protocolErrors() const
{
    const std::lock_guard<std::mutex> lock(m_stateLock);
    return m_protocolErrors;
}

uint16_t EmulatedController::crc16(const uint8_t* data, size_t length)
{
    // CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no
    // final XOR.  Kept apart from the program's own, so that the two check
    // each other.
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // The byte enters at the top of the register. For the single byte 0x01 the register starts
        // at 0x0100, reaches 0x8000 after seven shifts, and the eighth shifts the one out and
        // leaves 0x1021.
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

EmulatedController::FirmwareCheck EmulatedController::checkFirmware() const
{
    const std::lock_guard<std::mutex> lock(m_stateLock);
    FirmwareCheck check;
    check.started = m_started;
    check.finished = m_finished;
    check.version = m_version;
    check.totalSize = m_totalSize;
    check.protocolErrors = m_protocolErrors;

    for (int k = 0; k < SEGMENT_COUNT; ++k)
    {
        const Segment& segment = m_segments[static_cast<size_t>(k)];
        SegmentCheck& result = check.segments[static_cast<size_t>(k)];
        result.announcedWrite = segment.write;
        result.announcedSize = segment.size;
        result.announcedCrc = segment.crc;
        result.dataReports = segment.dataReports;
        // Data reports are stored whole, so the padding of the last one is cut off here; min
        // covers a segment that received less than it announced.
        result.data.assign(segment.received.begin(),
                           segment.received.begin() + std::min<size_t>(segment.received.size(), segment.size));
        result.receivedCrc = crc16(result.data.data(), result.data.size());
        result.complete = segment.dataReports == segment.expectedReports() && result.data.size() == segment.size;
        result.crcMatches = result.complete && result.receivedCrc == segment.crc;

        // Without expected data dataMatches stays unset, which ok() takes as no objection.
        auto expected = m_expectedData.find(k + 1);
        if (expected != m_expectedData.end())
            result.dataMatches = result.data == expected->second;
    }
    return check;
}

std::chrono::nanoseconds EmulatedController::answeringTime() const
{
    return std::chrono::nanoseconds(m_answeringNanoseconds.load());
}

void EmulatedController::onOutputReport(const Report& report, size_t index)
{
    // Taken before anything else, so that answeringTime also counts the wait for the lock, the
    // latency and any delay from a fault.
    const auto received = Clock::now();
    Report answerReport;
    Fault fault;
    {
        const std::lock_guard<std::mutex> lock(m_stateLock);
        // Runs even if the fault then withholds or changes the answer: the state moves on as if
        // the report had been handled normally.
        answerReport = answer(report);
        auto found = m_faults.find(index);
        if (found != m_faults.end())
            fault = found->second;
    }
    schedule(answerReport, fault, received);
}

EmulatedController::Report EmulatedController::answer(const Report& received)
{
    // Brought to the full size so that the handlers can read at fixed offsets even from a short
    // report. The caller holds m_stateLock.
    Report report(received);
    report.resize(REPORT_SIZE, 0);

    switch (report[0])
    {
        case Command::start:
            startTransfer(report);
            return reply(Reply::startOk, 0);
        case Command::segment:
            return startSegment(report);
        case Command::data:
            return receiveData(report);
        case Command::finish:
            return finish(report);
        default:
            return reject();
    }
}

EmulatedController::Report EmulatedController::reply(uint8_t status, uint8_t percent) const
{
    Report report(REPORT_SIZE, 0);
    report[0] = status;
    report[1] = percent;
    return report;
}

// Only counts the error and answers; the transfer stays open and later reports are still handled.
EmulatedController::Report EmulatedController::reject()
{
    ++m_protocolErrors;
    return reply(Reply::rejected, 0);
}

// Adds one error at most, however many bytes are not zero.
void EmulatedController::requireZeros(const Report& report, size_t from)
{
    if (std::any_of(report.begin() + static_cast<std::ptrdiff_t>(from), report.end(),
                    [](uint8_t byte) { return byte != 0; }))
        ++m_protocolErrors;
}

void EmulatedController::startTransfer(const Report& report)
{
    // Starts over from any state, but m_protocolErrors is kept, so errors add up across transfers.
    m_started = true;
    m_finished = false;
    m_finishPolls = 0;
    m_currentSegment = 0;
    m_dataReports = 0;

    // Version bits 11..4 in byte 2, bits 3..0 in the upper nibble of byte 3.
    m_version = (report[2] << 4) | (report[3] >> 4);
    // Lowest byte first: 0x10, 0x27, 0x00 give 10000.
    m_totalSize = static_cast<uint32_t>(report[4] | report[5] << 8 | report[6] << 16);

    for (int k = 0; k < SEGMENT_COUNT; ++k)
    {
        // Each entry has six bytes: the number with the write flag in bit 7, three of size, two of
        // CRC. Segment 2 starts at byte 13, where 0x82 announces it for writing.
        const size_t at = 7 + 6 * static_cast<size_t>(k);
        Segment& segment = m_segments[static_cast<size_t>(k)];
        if ((report[at] & 0x7F) != k + 1)
            ++m_protocolErrors;
        segment.write = (report[at] & 0x80) != 0;
        segment.size = static_cast<uint32_t>(report[at + 1] | report[at + 2] << 8 | report[at + 3] << 16);
        segment.crc = static_cast<uint16_t>(report[at + 4] | report[at + 5] << 8);
        segment.received.clear();
        segment.dataReports = 0;
    }

    if (report[1] != 0 || (report[3] & 0x0F) != 0)
        ++m_protocolErrors;
    requireZeros(report, 7 + 6 * SEGMENT_COUNT);
}

EmulatedController::Report EmulatedController::startSegment(const Report& report)
{
    const int number = report[1];
    if (!m_started || number < 1 || number > SEGMENT_COUNT)
        return reject();

    requireZeros(report, 2);
    Segment& segment = m_segments[static_cast<size_t>(number - 1)];
    // Counted as an error, yet the segment is opened all the same.
    if (!segment.write)
        ++m_protocolErrors;
    m_currentSegment = number;
    // Opening a segment again discards what it had received. m_dataReports keeps its count, which
    // is why dataPercent needs its cap.
    segment.received.clear();
    segment.dataReports = 0;
    return reply(Reply::next, dataPercent());
}

EmulatedController::Report EmulatedController::receiveData(const Report& report)
{
    const int number = report[1];
    // m_currentSegment is 0 until a segment is opened, so a report numbered 0 would match it and
    // index before the array.
    if (!m_started || number == 0 || number != m_currentSegment)
        return reject();

    Segment& segment = m_segments[static_cast<size_t>(number - 1)];
    if (segment.dataReports >= segment.expectedReports())
        return reject();

    segment.received.insert(segment.received.end(), report.begin() + 2, report.end());
    ++segment.dataReports;
    ++m_dataReports;

    if (segment.dataReports < segment.expectedReports())
        return reply(Reply::next, dataPercent());

    // The last report carries the rest of the segment, then zeros.
    const size_t rest = segment.size - (segment.dataReports - 1) * DATA_PER_REPORT;
    requireZeros(report, 2 + rest);
    return reply(m_segmentDoneCode, dataPercent());
}

uint8_t EmulatedController::dataPercent() const
{
    size_t total = 0;
    for (const Segment& segment : m_segments)
        if (segment.write)
            total += segment.expectedReports();

    // Nothing announced for writing counts as all done, which also avoids dividing by zero.
    if (total == 0)
        return 100;
    return static_cast<uint8_t>(std::min<size_t>(100, m_dataReports * 100 / total));
}

EmulatedController::Report EmulatedController::finish(const Report& report)
{
    if (!m_started)
        return reject();

    requireZeros(report, 1);
    // With a busy count of 3, the first three finish reports get 25, 50 and 75 percent and the
    // fourth gets finishDone. Missing data is not looked at here; that is left to checkFirmware.
    if (m_finishPolls < m_finishBusyCount)
    {
        ++m_finishPolls;
        return reply(Reply::finishBusy, static_cast<uint8_t>(m_finishPolls * 100 / (m_finishBusyCount + 1)));
    }

    m_finished = true;
    return reply(Reply::finishDone, 100);
}

void EmulatedController::schedule(const Report& answerReport, const Fault& fault, Clock::time_point received)
{
    std::chrono::microseconds latency;
    {
        const std::lock_guard<std::mutex> lock(m_stateLock);
        latency = m_latency;
    }

    Action action;
    action.received = received;
    action.reports = unsolicited(fault.burstCount, fault.burstCode);
    // The answer is lost with the connection, though a leading burst is still sent first.
    if (fault.unplugs)
    {
        action.unplugs = true;
    }
    else if (!fault.silent)
    {
        // The fault works on a copy: a status code replaces byte 0 and leaves the percentage, and
        // a length cuts the report or extends it with zeros.
        Report replyReport(answerReport);
        if (fault.statusCode.has_value())
            replyReport[0] = *fault.statusCode;
        if (fault.length.has_value())
            replyReport.resize(*fault.length, 0);
        action.reports.push_back(replyReport);
        for (auto& report : unsolicited(fault.burstAfterCount, fault.burstCode))
            action.reports.push_back(report);
    }

    const auto wait = latency + fault.delay;
    {
        const std::lock_guard<std::mutex> lock(m_actionLock);
        // An instant answer goes out on this thread, unless earlier ones are
        // still due: the order of answers is the order of reports.
        if (wait.count() > 0 || !m_actions.empty())
        {
            m_actions.emplace(Clock::now() + wait, std::move(action));
            m_actionWake.notify_all();
            return;
        }
    }
    perform(action);
}

void EmulatedController::perform(const Action& action)
{
    // Added for withheld answers too. Both the calling thread and m_actionThread can get here, and
    // neither lock is held, so new reports can be taken in while these are sent.
    m_answeringNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - action.received).count();
    if (!action.reports.empty())
        sendInputReports(action.reports);
    if (action.unplugs)
        unplug();
}

void EmulatedController::runActions()
{
    std::unique_lock<std::mutex> lock(m_actionLock);
    while (!m_stopping)
    {
        if (m_actions.empty())
        {
            // A wake-up without cause does no harm, since the loop tests the flag and the queue
            // again.
            m_actionWake.wait(lock);
            continue;
        }

        const auto due = m_actions.begin()->first;
        if (Clock::now() < due)
        {
            // A new action or the destructor ends this wait early, and the loop then picks the
            // earliest action afresh.
            m_actionWake.wait_until(lock, due);
            continue;
        }

        // Taken off the queue only once done, so that an instant answer
        // meanwhile waits behind it.
        const auto next = m_actions.begin();
        // While the lock is open schedule may add entries, which leaves next valid in an ordered
        // map; removal happens only on this thread.
        const Action action = next->second;
        lock.unlock();
        perform(action);
        lock.lock();
        m_actions.erase(next);
    }
}
