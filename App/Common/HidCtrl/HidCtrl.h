#pragma once

#include "includes/includes.h"

#include "HidHandler/HidHandler.h"
#include "HidUtil/HidExchange.h"
#include "Platform/HidDevice.h"

class HidUtil;

// The front of the device link: the rest of the program talks to the
// controller only through it.  It owns the HID access object, keeps a
// snapshot of the device state, the version and the last input report, sends
// output reports on request and forwards the three device events to its
// handler after updating the snapshot.
//
// The state: 0 no device held, 1 device held, 2 device held and an output
// report requested since it was found.  The worker writes it (setData) while
// the message thread writes it (the events), hence the atomic; everything
// else is touched on the message thread only.
class HidCtrl : public HidHandler
{
public:
    HidCtrl();
    virtual ~HidCtrl();

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void accessCallBack() override;

    // False only when the HID access object refuses to initialise (another
    // one is active in the process).  Forwards no event, also when the
    // device is already present: the owner reads getState and getVersion.
    bool initialize(HidHandler* handler, int type);
    // Before initialize: only the controller at this path is wanted (see
    // HidUtil::setWantedPath); empty, the default: any.
    void setWantedPath(const juce::String& path) { m_wantedPath = path; }
    // May run more than once; nothing reaches the former handler afterwards.
    void finalize();

    bool deviceMatching();
    int deviceVersion();
    int deviceInput(unsigned char* dst, unsigned int len);
    // The transfer worker's way to send a report: refused (false, nothing
    // sent) while no device is held.
    bool setData(unsigned char* data, unsigned int len);
    bool deviceOutput(unsigned char* data, unsigned int len);

    // The transfer worker's request and answer: refused (nothing sent) while
    // no device is held or the one held is not the device `generation`
    // names; the answer comes without the message thread.  See HidUtil.
    HidExchange exchange(const unsigned char* data, unsigned int len, int timeoutMs, uint64_t generation,
                         const std::atomic<bool>& stop, int writeTimeoutMs = HidWriteBound::DEFAULT_TIMEOUT_MS);
    // Any thread: wakes an exchange writing or waiting for its answer.
    void interruptExchange();
    // Worker thread: the claim on the device `generation` names for one
    // update, and its release by the same thread (see HidUtil).
    HidClaim claimDevice(uint64_t generation);
    void releaseClaim();
    // Any thread: the number of the device held (see HidUtil); 0 without one.
    uint64_t getGeneration() const;

    // A device of the wanted kind is present that this user may not open.
    bool isAccessDenied() const;
    // Where the system keeps the held device (HidDevice::getPathText); empty
    // without one.
    juce::String getPathText() const;

    // Message thread: input reports in batches while a transfer runs (see
    // HidUtil).
    void setInputBatching(bool batching);
    void deliverBatchedInput();

    int getState() const { return m_state.load(); }
    int getVersion() const { return m_version; }
    const unsigned char* getData() const { return m_data; }
    int getLength() const { return m_length; }

    static constexpr unsigned int DATA_SIZE = 256;

private:
    void clearSnapshot();
    bool claimForOutput();

    HidHandler* m_pHandler;
    HidUtil* m_pHidUtil;
    juce::String m_wantedPath;
    std::atomic<int32_t> m_state;
    int32_t m_version;
    unsigned char m_data[DATA_SIZE];
    int32_t m_length;

    JUCE_DECLARE_NON_COPYABLE(HidCtrl)
};
