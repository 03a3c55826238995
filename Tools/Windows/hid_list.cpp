// Lists the HID interfaces as the program sees them on Windows: path, vendor,
// product, release number and the top-level collection each one offers
// (usage page, usage, report sizes without the ID byte, numbered or not),
// marking the collection the program takes for the KVQ-T5's; then what
// listing them cost, and the share of it that reading the collections took.
//
//     build-windows/tools/hid_list.exe

#include "Hid/WindowsHidAccess.h"
#include "HidUtil/HidUtil.h"
#include "Process/UniqueHandle.h"

#include <chrono>
#include <cstdio>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    WindowsHidAccess access(HidInterfaceWatch::ConfigurationManager {});

    const auto started = std::chrono::steady_clock::now();
    access.buildDeviceList();
    const auto listed = std::chrono::steady_clock::now();

    int count = 0;
    double collectionMs = 0.0;
    for (auto device = access.getFirstDevice(); device != nullptr; device = access.getNextDevice(device), ++count)
    {
        std::printf("%ls\n  vendor %04X product %04X release %04X\n",
                    static_cast<WindowsHidDevice*>(device)->getPath().c_str(), (unsigned) device->getVendorID(),
                    (unsigned) device->getProductID(), (unsigned) device->getVersionNumber());
        for (const auto& collection : device->getCollections())
            std::printf("  collection: usage page %04X usage %04X, input %u bytes, output %u bytes%s%s\n",
                        collection.usagePage, collection.usage, collection.inputReportSize,
                        collection.outputReportSize, collection.numberedReports ? ", numbered" : "",
                        HidUtil::isControllerInterface(collection) ? "  <- the controller's" : "");

        const UniqueHandle handle(::CreateFileW(static_cast<WindowsHidDevice*>(device)->getPath().c_str(), 0,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                nullptr));
        HidCollection collection;
        const auto before = std::chrono::steady_clock::now();
        WindowsHidDevice::readCollection(handle.get(), collection);
        collectionMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    }
    access.releaseDeviceList();

    const auto ms = std::chrono::duration<double, std::milli>(listed - started).count();
    std::printf("%d interfaces listed in %.1f ms (%.2f ms each), of which reading a collection %.2f ms each\n",
                count, ms, count > 0 ? ms / count : 0.0, count > 0 ? collectionMs / count : 0.0);
    return 0;
}
