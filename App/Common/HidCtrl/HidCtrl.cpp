#include "HidCtrl/HidCtrl.h"

#include "HidUtil/HidUtil.h"

HidCtrl::HidCtrl() : m_pHandler(nullptr), m_pHidUtil(nullptr), m_state(0), m_version(0), m_data {}, m_length(0)
{
}

HidCtrl::~HidCtrl()
{
    finalize();
}

void HidCtrl::clearSnapshot()
{
    m_state = 0;
    m_version = 0;
    std::memset(m_data, 0, sizeof(m_data));
    m_length = 0;
}

bool HidCtrl::initialize(HidHandler* handler, int type)
{
    m_pHandler = handler;
    m_pHidUtil = new HidUtil();
    m_pHidUtil->setWantedPath(m_wantedPath);
    clearSnapshot();

    // HidCtrl is the HidUtil's handler, so that its snapshot is up to date
    // before the owner hears of an event.
    if (!m_pHidUtil->initialize(this, type))
    {
        finalize();
        return false;
    }

    m_state = deviceMatching() ? 1 : 0;
    if (m_state != 0)
    {
        m_version = deviceVersion();
        m_length = deviceInput(m_data, DATA_SIZE);
    }
    return true;
}

void HidCtrl::finalize()
{
    // Cleared first, so that no event raised while the HidUtil is taken down reaches the owner.
    m_pHandler = nullptr;
    if (m_pHidUtil != nullptr)
    {
        m_pHidUtil->finalize();
        delete m_pHidUtil;
        m_pHidUtil = nullptr;
    }
}

bool HidCtrl::deviceMatching()
{
    return m_pHidUtil != nullptr && m_pHidUtil->deviceMatching();
}

int HidCtrl::deviceVersion()
{
    return m_pHidUtil != nullptr ? m_pHidUtil->deviceVersion() : 0;
}

int HidCtrl::deviceInput(unsigned char* dst, unsigned int len)
{
    if (dst == nullptr || len == 0)
        return 0;

    // Bytes beyond the returned count read as zero, also without a HidUtil.
    std::memset(dst, 0, len);
    return m_pHidUtil != nullptr ? static_cast<int>(m_pHidUtil->deviceInput(dst, len)) : 0;
}

bool HidCtrl::setData(unsigned char* data, unsigned int len)
{
    // A removal between the two calls is caught by HidUtil, which looks for the device again under
    // its lock.
    return claimForOutput() && deviceOutput(data, len);
}

// 1 or 2 becomes 2, 0 stays 0: a removal on the message thread between a
// plain test and a plain store would leave state 2 without a device.
bool HidCtrl::claimForOutput()
{
    int32_t state = m_state.load();
    do
    {
        // Tested on every round: a failed exchange loads the current state, which a removal may
        // have set to 0.
        if (state == 0)
            return false;
    } while (!m_state.compare_exchange_weak(state, 2));
    return true;
}

HidExchange HidCtrl::exchange(const unsigned char* data, unsigned int len, int timeoutMs, uint64_t generation,
                              const std::atomic<bool>& stop, int writeTimeoutMs)
{
    if (!claimForOutput() || m_pHidUtil == nullptr)
        return {};
    return m_pHidUtil->deviceExchange(data, len, timeoutMs, generation, stop, writeTimeoutMs);
}

void HidCtrl::setInputBatching(bool batching)
{
    if (m_pHidUtil != nullptr)
        m_pHidUtil->setInputBatching(batching);
}

void HidCtrl::deliverBatchedInput()
{
    if (m_pHidUtil != nullptr)
        m_pHidUtil->deliverBatchedInput();
}

void HidCtrl::interruptExchange()
{
    if (m_pHidUtil != nullptr)
        m_pHidUtil->interruptExchange();
}

HidClaim HidCtrl::claimDevice(uint64_t generation)
{
    return m_pHidUtil != nullptr ? m_pHidUtil->claimDevice(generation) : HidClaim::failed;
}

void HidCtrl::releaseClaim()
{
    if (m_pHidUtil != nullptr)
        m_pHidUtil->releaseClaim();
}

uint64_t HidCtrl::getGeneration() const
{
    return m_pHidUtil != nullptr && m_state.load() != 0 ? m_pHidUtil->deviceGeneration() : 0;
}

bool HidCtrl::deviceOutput(unsigned char* data, unsigned int len)
{
    return m_pHidUtil != nullptr && m_pHidUtil->deviceOutput(data, len);
}

void HidCtrl::removalCallBack()
{
    clearSnapshot();
    if (m_pHandler != nullptr)
        m_pHandler->removalCallBack();
}

void HidCtrl::matchingCallBack()
{
    m_state = 1;
    m_version = deviceVersion();
    // This zeroes the whole of m_data first, so nothing of a former device's report remains.
    m_length = deviceInput(m_data, DATA_SIZE);
    if (m_pHandler != nullptr)
        m_pHandler->matchingCallBack();
}

void HidCtrl::inputCallBack()
{
    // Read into a buffer of its own, because deviceInput() zeroes its destination and would wipe
    // the tail that is to be kept.
    unsigned char report[DATA_SIZE];
    const int count = deviceInput(report, DATA_SIZE);

    // Only the new report's bytes are replaced: a short report leaves the
    // tail of the previous one in place.
    std::memcpy(m_data, report, static_cast<size_t>(count));
    m_length = count;
    if (m_pHandler != nullptr)
        m_pHandler->inputCallBack();
}

bool HidCtrl::isAccessDenied() const
{
    return m_pHidUtil != nullptr && m_pHidUtil->isAccessDenied();
}

juce::String HidCtrl::getPathText() const
{
    return m_pHidUtil != nullptr ? m_pHidUtil->devicePathText() : juce::String();
}

void HidCtrl::accessCallBack()
{
    if (m_pHandler != nullptr)
        m_pHandler->accessCallBack();
}
