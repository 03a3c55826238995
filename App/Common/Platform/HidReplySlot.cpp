/*
 * Hands one input report from the reading thread to the thread waiting for it. One mutex guards
 * the flags and the answer; arm() starts an exchange, the first offer() fills it and disarms the
 * slot, and wait() takes the answer out.
 */
#include "Platform/HidReplySlot.h"

#include <chrono>

void HidReplySlot::open()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_armed = false;
    m_answered = false;
}

void HidReplySlot::close()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_open = false;
        m_armed = false;
    }
    m_wake.notify_all();
}

void HidReplySlot::arm()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_armed = true;
    m_answered = false;
    m_answer.clear();
}

void HidReplySlot::disarm()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_armed = false;
    m_answered = false;
}

void HidReplySlot::offer(const uint8_t* report, size_t length)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (!m_open || !m_armed)
            return;
        m_armed = false;
        m_answered = true;
        m_answer.assign(report, report + length);
    }
    m_wake.notify_all();
}

HidReplySlot::Outcome HidReplySlot::wait(std::vector<uint8_t>& reply, int timeoutMs, const std::atomic<bool>& stop)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const auto ended = [&] { return m_answered || !m_open || stop.load(); };
    if (!m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended))
    {
        // Disarmed so that a report arriving after the timeout is not kept as an answer.
        m_armed = false;
        return Outcome::timedOut;
    }

    // Tested before the other causes: an answer accepted just before close() or the stop flag is
    // still returned, as close() leaves m_answered set.
    if (m_answered)
    {
        m_answered = false;
        reply.swap(m_answer);
        return Outcome::reply;
    }
    m_armed = false;
    return m_open ? Outcome::interrupted : Outcome::closed;
}

void HidReplySlot::interrupt()
{
    // Taking the lock orders the caller's stop flag before the waiter's test.
    { const std::lock_guard<std::mutex> lock(m_lock); }
    m_wake.notify_all();
}
