#include "HidUtil/HidUtil.h"

const int32_t HidDeviceType[2] = { 0, 4 };

HidUtil* HidUtil::m_pinstance = nullptr;

HidUtil::HidUtil()
    : m_pHandler(nullptr),
      m_type(0),
      m_device(nullptr),
      m_pReport(new unsigned char[REPORT_SIZE]),
      m_reportLength(0),
      m_matchingRegistered(false),
      m_pAccess(nullptr)
{
}

HidUtil::~HidUtil()
{
    finalize();
    delete[] m_pReport;
    m_pReport = nullptr;
}

bool HidUtil::initialize(HidHandler* handler, int type)
{
    if (m_pinstance != nullptr)
        return false;

    m_pinstance = this;
    m_pHandler = handler;
    m_type = type;
    m_pAccess = &HidAccess::get();
    m_pAccess->buildDeviceList();
    return true;
}

void HidUtil::finalize()
{
    deviceRemoval();

    // Only the initialised object owns the device list and the arrival
    // notification: a HidUtil that was refused must leave them to the one
    // that holds them.
    if (m_pinstance == this)
    {
        m_pAccess->releaseDeviceList();
        m_pAccess->registerDeviceMatchingCallback(nullptr, nullptr);
        m_pinstance = nullptr;
    }

    m_pHandler = nullptr;
}

bool HidUtil::deviceMatching()
{
    if (m_device != nullptr)
        return true;

    if (m_pinstance != this)
        return false;

    bool taken = false;
    for (auto device = m_pAccess->getFirstDevice(); device != nullptr && !taken;
         device = m_pAccess->getNextDevice(device))
        taken = checkID(device);

    registerDeviceMatching();
    return taken;
}

void HidUtil::registerDeviceMatching()
{
    if (m_matchingRegistered)
        return;

    m_matchingRegistered = true;
    m_pAccess->registerDeviceMatchingCallback(Handle_DeviceMatchingCallback, m_pinstance);
}

bool HidUtil::isWanted(HidDeviceRef device) const
{
    const bool knownType = m_type >= 0 && m_type < static_cast<int32_t>(std::size(HidDeviceType));
    return knownType && device->getVendorID() == HID_VENDOR_ID
           && device->getProductID() == HidDeviceType[m_type];
}

bool HidUtil::checkID(HidDeviceRef device)
{
    if (m_device != nullptr || device == nullptr || !isWanted(device))
        return false;

    // Arm and open before taking: a device that cannot be opened (gone, or
    // no permission) is not held, and the worker never sees it.
    HidAccess::registerRemovalCallback(device, Handle_IOHIDDeviceRemovalCallback, this);
    HidAccess::registerInputReportCallback(device, m_pReport, REPORT_SIZE, Handle_IOHIDDeviceIOHIDReportCallback,
                                           this);
    if (!m_pAccess->scheduleDevice(device))
    {
        HidAccess::registerRemovalCallback(device, nullptr, nullptr);
        HidAccess::registerInputReportCallback(device, m_pReport, REPORT_SIZE, nullptr, nullptr);
        return false;
    }

    const juce::ScopedLock lock(m_deviceLock);
    m_device = device;
    clearReport();
    return true;
}

bool HidUtil::deviceRemoval()
{
    if (m_device == nullptr)
        return false;

    const juce::ScopedLock lock(m_deviceLock);
    HidAccess::registerRemovalCallback(m_device, nullptr, nullptr);
    HidAccess::registerInputReportCallback(m_device, m_pReport, REPORT_SIZE, nullptr, nullptr);
    m_pAccess->unscheduleDevice(m_device);
    m_device = nullptr;
    clearReport();
    return true;
}

void HidUtil::clearReport()
{
    std::memset(m_pReport, 0, REPORT_SIZE);
    m_reportLength = 0;
}

int HidUtil::deviceVersion()
{
    if (m_device == nullptr)
        return 0;

    // A BCD release number, one decimal digit per nibble; nibbles above 9
    // are taken as they come (0x01A0 gives 200).
    const int32_t v = m_device->getVersionNumber();
    return (v / 4096) * 1000 + ((v % 4096) / 256) * 100 + ((v % 256) / 16) * 10 + (v % 16);
}

unsigned int HidUtil::deviceInput(unsigned char* dst, unsigned int len)
{
    if (dst == nullptr || len == 0 || m_device == nullptr)
        return 0;

    const unsigned int count = std::min(m_reportLength, len);
    std::memcpy(dst, m_pReport, count);
    return count;
}

bool HidUtil::deviceOutput(unsigned char* data, unsigned int len)
{
    if (data == nullptr || len == 0)
        return false;

    const juce::ScopedLock lock(m_deviceLock);
    if (m_device == nullptr)
        return false;

    return m_pAccess->setReport(m_device, HidReportType::output, 0, data, len) == HID_RESULT_SUCCESS;
}

void HidUtil::Handle_DeviceMatchingCallback(void* context, int, void*, HidDeviceRef device)
{
    auto* self = static_cast<HidUtil*>(context);
    if (self != nullptr && self->checkID(device) && self->m_pHandler != nullptr)
        self->m_pHandler->matchingCallBack();
}

void HidUtil::Handle_IOHIDDeviceRemovalCallback(void* context, int, void* sender)
{
    auto* self = static_cast<HidUtil*>(context);
    if (self == nullptr || sender == nullptr || self->m_device == nullptr)
        return;

    self->deviceRemoval();
    if (self->m_pHandler != nullptr)
        self->m_pHandler->removalCallBack();
}

void HidUtil::Handle_IOHIDDeviceIOHIDReportCallback(void*, int, void*, HidReportType, uint32_t, uint8_t*,
                                                    int64_t reportLength)
{
    auto* self = m_pinstance;
    if (self == nullptr)
        return;

    self->m_reportLength = std::min(static_cast<uint32_t>(reportLength), static_cast<uint32_t>(REPORT_SIZE));
    if (self->m_pHandler != nullptr)
        self->m_pHandler->inputCallBack();
}
