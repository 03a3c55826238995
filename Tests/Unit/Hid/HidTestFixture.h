#pragma once

#include <gtest/gtest.h>

#include "HidCtrl/HidCtrl.h"

#include "EmulatedController.h"
#include "EmulatedHid.h"
#include "MessageLoop.h"

#include <algorithm>
#include <string>
#include <vector>

// Stands where the main component will: records the events it receives and
// what HidCtrl showed at that moment, and checks that each one arrives on the
// message thread.
class RecordingHandler : public HidHandler
{
public:
    struct Event
    {
        std::string name;
        int state;
        int version;
        std::vector<uint8_t> data; // getData() up to getLength()
        bool onMessageThread;
    };

    explicit RecordingHandler(const HidCtrl* ctrl = nullptr) : m_ctrl(ctrl) {}

    void removalCallBack() override { record("removal"); }
    void matchingCallBack() override { record("matching"); }
    void inputCallBack() override { record("input"); }
    void accessCallBack() override { record("access"); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (auto& event : events)
            result.push_back(event.name);
        return result;
    }

    size_t count(const std::string& name) const
    {
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [&name](const Event& event) { return event.name == name; }));
    }

    std::vector<Event> events;

private:
    void record(const char* name)
    {
        Event event { name, 0, 0, {}, juce::MessageManager::getInstance()->isThisTheMessageThread() };
        if (m_ctrl != nullptr)
        {
            event.state = m_ctrl->getState();
            event.version = m_ctrl->getVersion();
            event.data.assign(m_ctrl->getData(), m_ctrl->getData() + m_ctrl->getLength());
        }
        events.push_back(event);
    }

    const HidCtrl* m_ctrl;
};

// The device link over emulated devices: a controller ready to be plugged,
// a HidCtrl and its recording owner.
class HidLinkTest : public ::testing::Test
{
protected:
    using Report = EmulatedDevice::Report;

    ~HidLinkTest() override
    {
        ctrl.finalize();
        MessageLoop::flush();
    }

    void plugAtStart(const std::shared_ptr<EmulatedDevice>& device)
    {
        hid.plug(device);
        MessageLoop::flush();
    }

    static Report pattern(size_t length, uint8_t first)
    {
        Report report(length);
        for (size_t i = 0; i < length; ++i)
            report[i] = static_cast<uint8_t>(first + i);
        return report;
    }

    // Sends a report from the device and waits until the owner has seen it.
    // A fatal failure where it never arrives: callers wrap it in
    // ASSERT_NO_FATAL_FAILURE, as what follows reads the owner's last event.
    void deliver(const Report& report)
    {
        const size_t before = handler.count("input");
        controller->sendInputReport(report);
        ASSERT_TRUE(MessageLoop::runUntil([&] { return handler.count("input") > before; }));
    }

    std::vector<uint8_t> snapshot() const { return { ctrl.getData(), ctrl.getData() + HidCtrl::DATA_SIZE }; }

    EmulatedHid hid;
    HidAccess::ScopedInstall useEmulatedDevices { hid };
    std::shared_ptr<EmulatedController> controller = std::make_shared<EmulatedController>();
    HidCtrl ctrl;
    RecordingHandler handler { &ctrl };
};
