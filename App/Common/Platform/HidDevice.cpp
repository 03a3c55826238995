/*
 * Carries input reports and removals from backend threads to the holder's callbacks on the message
 * thread. A posted report is offered to the reply slot if its session is current, then either
 * joins the batch or travels in an asynchronous call. Delivery checks the session number again, so
 * events queued before endSession are dropped. The session is atomic and the batch has its own
 * mutex; callbacks, buffer and removal flag have no lock and rely on message-thread use.
 */
#include "Platform/HidDevice.h"

#include <algorithm>

HidDevice::HidDevice(int32_t vendorID, int32_t productID, int32_t versionNumber,
                     std::vector<HidCollection> collections)
    : m_vendorID(vendorID), m_productID(productID), m_versionNumber(versionNumber),
      m_collections(std::move(collections))
{
}

void HidDevice::setRemovalCallback(HidRemovalCallback callback, void* context)
{
    m_removalCallback = callback;
    m_removalContext = callback != nullptr ? context : nullptr;
}

void HidDevice::setInputReportCallback(uint8_t* buffer, uint32_t bufferSize, HidReportCallback callback,
                                       void* context)
{
    m_inputCallback = callback;
    m_inputContext = callback != nullptr ? context : nullptr;
    m_inputBuffer = callback != nullptr ? buffer : nullptr;
    m_inputBufferSize = callback != nullptr ? bufferSize : 0;
}

uint64_t HidDevice::beginSession()
{
    m_removalDelivered = false;
    m_replySlot.open();
    // Published after the slot opens, so a thread that sees the new number finds it ready. Numbers
    // keep rising: an event tagged 1 stays stale in session 2.
    m_session.store(++m_lastSession);
    return m_lastSession;
}

void HidDevice::endSession()
{
    m_session.store(0);
    m_replySlot.close();
    const std::lock_guard<std::mutex> lock(m_batchLock);
    m_batch.clear();
}

bool HidDevice::isCurrent(uint64_t session) const noexcept
{
    // Zero is excluded because an unscheduled device also reads 0, which would otherwise match.
    return session != 0 && session == getCurrentSession();
}

void HidDevice::postInputReport(uint64_t session, const uint8_t* report, size_t length)
{
    auto self = weak_from_this().lock();
    if (session == 0 || self == nullptr)
        return;

    if (isCurrent(session))
        m_replySlot.offer(report, length);
    if (batched(session, report, length))
        return;

    // The queued call owns its bytes, so the caller may reuse its buffer after returning.
    std::vector<uint8_t> copy(report, report + length);
    juce::MessageManager::callAsync(
        [self, session, copy = std::move(copy)] { self->deliverInputReport(session, copy); });
}

void HidDevice::postRemoval(uint64_t session)
{
    auto self = weak_from_this().lock();
    if (session == 0 || self == nullptr)
        return;

    // A sender waiting for an answer learns at once that none will come.
    if (isCurrent(session))
        m_replySlot.close();

    juce::MessageManager::callAsync([self, session] { self->deliverRemoval(session); });
}

void HidDevice::deliverInputReport(uint64_t session, const std::vector<uint8_t>& report)
{
    if (!isCurrent(session) || m_inputCallback == nullptr || m_inputBuffer == nullptr)
        return;

    // The buffer never takes more than its size; the holder learns the
    // report's true length and decides what to make of it.
    const size_t copied = std::min<size_t>(report.size(), m_inputBufferSize);
    // With a 64-byte buffer, a 70-byte report copies 64 bytes but still passes length 70.
    std::copy_n(report.data(), copied, m_inputBuffer);
    m_inputCallback(m_inputContext, HID_RESULT_SUCCESS, this, HidReportType::input, 0, m_inputBuffer,
                    static_cast<int64_t>(report.size()));
}

bool HidDevice::batched(uint64_t session, const uint8_t* report, size_t length)
{
    const std::lock_guard<std::mutex> lock(m_batchLock);
    if (m_batching)
        m_batch.emplace_back(session, std::vector<uint8_t>(report, report + length));
    return m_batching;
}

void HidDevice::setInputBatching(bool batching)
{
    {
        const std::lock_guard<std::mutex> lock(m_batchLock);
        m_batching = batching;
    }
    // What was batched until now is delivered before anything posted since.
    if (! batching)
        deliverBatchedInput();
}

void HidDevice::deliverBatchedInput()
{
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> batch;
    {
        const std::lock_guard<std::mutex> lock(m_batchLock);
        // Swapped out so that callbacks run without the lock and may themselves change batching.
        batch.swap(m_batch);
    }
    for (const auto& [session, report] : batch)
        deliverInputReport(session, report);
}

void HidDevice::deliverDeparture()
{
    // A denied device has no session to compare, so only the callback is tested.
    if (m_removalCallback != nullptr)
        m_removalCallback(m_removalContext, HID_RESULT_SUCCESS, this);
}

void HidDevice::deliverRemoval(uint64_t session)
{
    // Goes before the check because a report's callback may end the session.
    deliverBatchedInput();
    if (!isCurrent(session) || m_removalDelivered || m_removalCallback == nullptr)
        return;

    // A device may be seen going twice (its reader fails and the system
    // announces it); the holder hears of it once.
    m_removalDelivered = true;
    m_removalCallback(m_removalContext, HID_RESULT_SUCCESS, this);
}
