#include "Platform/HidAccess.h"

namespace
{
class NoHidAccess : public HidAccess
{
public:
    bool buildDeviceList() override { return true; }
    HidDeviceRef getFirstDevice() override { return nullptr; }
    HidDeviceRef getNextDevice(HidDeviceRef) override { return nullptr; }
    void releaseDeviceList() override {}
    void registerDeviceMatchingCallback(HidDeviceCallback, void*) override {}
    HidOpenResult scheduleDevice(HidDeviceRef) override { return HidOpenResult::failed; }
    void unscheduleDevice(HidDeviceRef) override {}
    int setReport(HidDeviceRef, HidReportType, uint32_t, const uint8_t*, size_t) override { return HID_RESULT_ERROR; }
};
} // namespace

HidAccess& HidAccess::platform()
{
    static NoHidAccess access;
    return access;
}
