// kvq-t5-update over emulated devices, for the tests that need a real
// process (exit statuses, signals, terminals, pipes): the same program, with
// EmulatedHid in place of the system's HID devices, set up by the
// environment:
//
//   KVQ_EMULATED_DEVICES     comma-separated, in plugging order (default "controller"):
//                            controller, denied (a controller this user may
//                            not open), busy (a controller another program is
//                            updating), keyboard (another HID device), none,
//                            late=MS (a controller plugged MS ms after the start)
//   KVQ_EMULATED_FAULT       status@N (0xFA instead of the reply to report N),
//                            unplug@N (pulled off instead) or late@N (the
//                            reply a minute late: a transfer that hangs there)
//   KVQ_EMULATED_LATENCY_US  the controller's time to answer
//   KVQ_EMULATED_SEGMENT_BYTES  each segment's length in the update file (default 620)
//   KVQ_EMULATED_LOG         written at the end: each report's command byte
//                            received by the first controller (hex, one a
//                            line), then "firmware ok" or "firmware incomplete"
//
// With KVQ_EMULATED_MAKE_FILE=PATH it only writes the update file that such
// a controller expects (version 1.23) and ends.
#include "CommandLine/CommandLineProgram.h"
#include "OutsideText/OutsideText.h"
#include "Platform/ApplicationEntry.h"

#include "EmulatedController.h"
#include "EmulatedHid.h"
#include "UpdaterHarness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace
{
constexpr int FILE_VERSION = 123;

juce::String environment(const char* name, const char* otherwise = "")
{
    const char* value = std::getenv(name);
    return OutsideText::toString(value != nullptr ? value : otherwise);
}

Firmware firmware()
{
    const auto bytes = (size_t) environment("KVQ_EMULATED_SEGMENT_BYTES", "620").getLargeIntValue();
    Firmware result = Firmware::withLengths({ bytes, bytes, bytes, bytes, bytes, bytes, bytes, bytes });
    result.version = FILE_VERSION;
    return result;
}

std::shared_ptr<EmulatedController> makeController(const Firmware& expected)
{
    auto controller = std::make_shared<EmulatedController>();
    controller->setLatency(std::chrono::microseconds(environment("KVQ_EMULATED_LATENCY_US", "0").getLargeIntValue()));
    for (int k = 0; k < Firmware::SEGMENT_COUNT; ++k)
        controller->expectSegmentData(k + 1, expected.segments[(size_t) k]);

    const juce::String fault = environment("KVQ_EMULATED_FAULT");
    const auto report = (size_t) fault.fromFirstOccurrenceOf("@", false, false).getLargeIntValue();
    if (fault.startsWith("status@"))
        controller->injectFault(report, EmulatedController::Fault::status(EmulatedController::Reply::rejected));
    else if (fault.startsWith("unplug@"))
        controller->injectFault(report, EmulatedController::Fault::unplug());
    else if (fault.startsWith("late@"))
        controller->injectFault(report, EmulatedController::Fault::late(std::chrono::minutes(1)));
    return controller;
}

void writeLog(const EmulatedController* controller)
{
    const juce::String path = environment("KVQ_EMULATED_LOG");
    if (path.isEmpty())
        return;
    std::ofstream log(path.toStdString());
    if (controller == nullptr)
        return;
    for (const auto& report : controller->receivedReports())
    {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X\n", report.empty() ? 0 : report[0]);
        log << hex;
    }
    log << (controller->checkFirmware().ok() ? "firmware ok\n" : "firmware incomplete\n");
}
} // namespace

int main(int argc, char* argv[])
{
    Platform::openClosedStandardStreams();
    OutsideText::makeArgumentsWellFormed(argc, argv);
    const Firmware expected = firmware();
    const juce::String makeFile = environment("KVQ_EMULATED_MAKE_FILE");
    if (makeFile.isNotEmpty())
        return expected.builder().writeTo(juce::File::getCurrentWorkingDirectory().getChildFile(makeFile)) ? 0 : 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    EmulatedHid hid;
    const HidAccess::ScopedInstall useEmulatedDevices(hid);
    std::shared_ptr<EmulatedController> first;
    std::vector<std::shared_ptr<EmulatedDevice>> devices;
    std::thread latePlug;
    for (const auto& item : juce::StringArray::fromTokens(environment("KVQ_EMULATED_DEVICES", "controller"), ",", ""))
    {
        std::shared_ptr<EmulatedDevice> device;
        if (item == "keyboard")
            device = std::make_shared<EmulatedDevice>(0x046D, 0xC31C);
        else if (item == "controller" || item == "denied" || item == "busy" || item.startsWith("late="))
        {
            auto controller = makeController(expected);
            controller->setOpenable(item != "denied");
            controller->setClaimedElsewhere(item == "busy");
            if (first == nullptr)
                first = controller;
            device = controller;
        }
        if (device == nullptr)
            continue;
        devices.push_back(device);
        if (item.startsWith("late="))
            latePlug = std::thread([&hid, device, delay = item.fromFirstOccurrenceOf("=", false, false).getIntValue()] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                hid.plug(device);
            });
        else
            hid.plug(device);
    }

    CommandLineProgram program(Console::platform(), { "kvq-t5-update", "0.0.0.1" }, {});
    const int status = program.run(Platform::getArguments(argc, argv));
    if (latePlug.joinable())
        latePlug.join();
    writeLog(first.get());
    return status;
}
