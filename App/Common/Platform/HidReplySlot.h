#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Where the answer to one output report waits for the thread that sent it.
//
// The device's conversation is lockstep: a report goes out, the next input
// report is its answer.  The backend arms the slot at the moment it hands a
// report to the device, and offers every input report as it reads it, on its
// own thread.  Only the first report offered after arming is kept; a report
// that arrives while the slot is not armed (before the write, or after the
// answer was taken) is no answer to anything and is dropped.  The sender's
// wait therefore ends straight from the thread that reads the device, never
// through the message thread.
//
// Thread-safe.  A closed slot (the device is not open, or has gone) ends
// every wait at once.
class HidReplySlot
{
public:
    enum class Outcome
    {
        reply,        // the answer is in the given buffer
        timedOut,     // nothing arrived in time
        interrupted,  // the caller's stop flag was set
        closed        // the device went, or was let go
    };

    // The device was opened: waits may begin.
    void open();
    // The device went or was let go: the wait in progress and every later one
    // end as closed, until the slot is opened again.
    void close();

    // Writer's thread, just before the report is handed to the device.
    void arm();
    // Writer's thread, when the device refused the report.
    void disarm();

    // Reader's thread: one input report as it arrives.
    void offer(const uint8_t* report, size_t length);

    // The sender's wait for the answer to the report it sent last.  Ends
    // early when `stop` is set and interrupt() is called after setting it.
    Outcome wait(std::vector<uint8_t>& reply, int timeoutMs, const std::atomic<bool>& stop);
    // Wakes a wait so that it looks at its stop flag.
    void interrupt();

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_open = false;
    bool m_armed = false;
    bool m_answered = false;
    std::vector<uint8_t> m_answer;
};
