/*
 * Makes an emulated controller with the fault chosen in a panel, and plugs it into the given
 * EmulatedHid or unplugs it. Each plug makes a fresh controller, so a changed choice takes effect
 * only at the next plug. The panel keeps its controller after an unplug, and a 10 Hz timer
 * refreshes the text and buttons, so an unplug that the controller's own fault causes shows too.
 * The EmulatedHid must outlive the window, because the panel's destructor still unplugs through
 * it.
 */
#include "DemoControlWindow.h"

#include "DemoUpdateFile.h"

#include <iostream>

namespace
{
// The controller's own version: 1.00.
constexpr int32_t DEVICE_VERSION_NUMBER = 0x0100;
// Slow enough that the progress can be watched.
constexpr auto REPLY_LATENCY = std::chrono::milliseconds(2);
constexpr int BUSY_FINISH_POLLS = 30;

// Indexed by the value of Fault: button i shows faultNames[i] and chosenFault() casts i back, so
// the order must match the enum's. The 30 in the last text repeats BUSY_FINISH_POLLS by hand.
const char* const faultNames[] = {
    "No fault: the update completes",
    "Wrong status at start",
    "Silence mid-transfer (10 s time-out)",
    "0xFB in the middle of a segment",
    "Unplugged mid-transfer",
    "Busy finish (30 polls), then completes",
};
constexpr int FAULT_COUNT = (int) (sizeof(faultNames) / sizeof(faultNames[0]));

constexpr int PANEL_WIDTH = 300;
constexpr int ROW_HEIGHT = 24;
} // namespace

// Sets the fault before the controller is returned, and so before it is plugged in; a fault at
// report 0 would otherwise come too late.
std::shared_ptr<EmulatedController> DemoControlWindow::makeController(Fault fault)
{
    using namespace DemoUpdateFile;
    using ControllerFault = EmulatedController::Fault;
    auto controller = std::make_shared<EmulatedController>(EmulatedController::PRODUCT_ID, DEVICE_VERSION_NUMBER);
    controller->setLatency(REPLY_LATENCY);
    switch (fault)
    {
        case Fault::none: break;
        case Fault::wrongStatusAtStart: controller->injectFault(0, ControllerFault::status(0x55)); break;
        case Fault::silence: controller->injectFault(segmentReport(2), ControllerFault::silence()); break;
        case Fault::segmentDoneMidSegment:
            controller->injectFault(dataReport(1, DATA_REPORTS_PER_SEGMENT / 2),
                                    ControllerFault::status(EmulatedController::Reply::segmentDone2));
            break;
        case Fault::unplugMidTransfer:
            controller->injectFault(dataReport(4, DATA_REPORTS_PER_SEGMENT / 4), ControllerFault::unplug());
            break;
        case Fault::busyFinish: controller->setFinishBusyCount(BUSY_FINISH_POLLS); break;
    }
    return controller;
}

// Plug and Unplug, the fault for the next plug, and what the controller is
// doing.
class DemoControlWindow::Panel : public juce::Component, private juce::Timer
{
public:
    explicit Panel(EmulatedHid& hid) : m_hid(hid)
    {
        m_plug.setButtonText("Plug");
        m_unplug.setButtonText("Unplug");
        m_plug.onClick = [this] { plug(); };
        m_unplug.onClick = [this] { unplug(); };
        addAndMakeVisible(m_state);
        addAndMakeVisible(m_plug);
        addAndMakeVisible(m_unplug);
        m_faultTitle.setText("Fault of the next plugged controller:", juce::dontSendNotification);
        addAndMakeVisible(m_faultTitle);
        for (int i = 0; i < FAULT_COUNT; ++i)
        {
            auto* choice = m_faults.add(new juce::ToggleButton(faultNames[i]));
            // A shared non-zero group id makes JUCE switch the other buttons off when one is
            // switched on.
            choice->setRadioGroupId(1);
            choice->setToggleState(i == 0, juce::dontSendNotification);
            addAndMakeVisible(choice);
        }
        // setSize() calls resized() at once, so the buttons must already be in m_faults to get
        // their bounds. With six faults the height is 72 + 20 + 144 + 10 = 246.
        setSize(PANEL_WIDTH, 3 * ROW_HEIGHT + 20 + FAULT_COUNT * ROW_HEIGHT + 10);
        showState();
        startTimerHz(10);
    }

    ~Panel() override
    {
        stopTimer();
        unplug();
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced(10);
        m_state.setBounds(area.removeFromTop(ROW_HEIGHT));
        area.removeFromTop(4);
        auto buttons = area.removeFromTop(ROW_HEIGHT + 2);
        m_plug.setBounds(buttons.removeFromLeft(buttons.getWidth() / 2 - 5));
        // The width is what Plug left over: of 280, Plug takes 135, and 145 - 10 gives Unplug 135
        // too, with a gap of 10 between them.
        m_unplug.setBounds(buttons.removeFromRight(buttons.getWidth() - 10));
        area.removeFromTop(8);
        m_faultTitle.setBounds(area.removeFromTop(ROW_HEIGHT));
        for (auto* choice : m_faults)
            choice->setBounds(area.removeFromTop(ROW_HEIGHT));
    }

private:
    Fault chosenFault() const
    {
        for (int i = 0; i < m_faults.size(); ++i)
            if (m_faults[i]->getToggleState())
                return (Fault) i;
        return Fault::none;
    }

    void plug()
    {
        // Replacing a plugged controller would lose the pointer that unplug() needs to take it out
        // again.
        if (m_controller != nullptr && m_controller->isPlugged())
            return;
        m_controller = makeController(chosenFault());
        m_hid.plug(m_controller);
        tell("plugged in");
        showState();
    }

    void unplug()
    {
        // Asked before m_hid.unplug(), after which the controller would no longer count as
        // plugged. One that its own fault has unplugged is not announced, but is still handed to
        // m_hid.
        if (m_controller != nullptr && m_controller->isPlugged())
            tell("unplugged");
        if (m_controller != nullptr)
            m_hid.unplug(m_controller);
        showState();
    }

    // On the standard output too, so that whoever drives the demo can tell a
    // press that this window did not take from one the program did not show.
    static void tell(const char* what) { std::cout << "Demo controller: " << what << std::endl; }

    void timerCallback() override { showState(); }

    void showState()
    {
        // A controller that has been unplugged keeps its count on show, as in "Controller:
        // unplugged, 120 reports".
        const bool plugged = m_controller != nullptr && m_controller->isPlugged();
        juce::String state = plugged ? "Controller: plugged in" : "Controller: unplugged";
        if (m_controller != nullptr && m_controller->receivedReportCount() > 0)
            state << ", " << (int) m_controller->receivedReportCount() << " reports";
        m_state.setText(state, juce::dontSendNotification);
        m_plug.setEnabled(! plugged);
        m_unplug.setEnabled(plugged);
    }

    EmulatedHid& m_hid;
    // Null until the first plug, then the last controller made, whether plugged or not.
    std::shared_ptr<EmulatedController> m_controller;
    juce::Label m_state;
    juce::TextButton m_plug, m_unplug;
    juce::Label m_faultTitle;
    juce::OwnedArray<juce::ToggleButton> m_faults;
};

DemoControlWindow::DemoControlWindow(EmulatedHid& hid)
    : juce::DocumentWindow("Demo controller", juce::Colours::lightgrey, juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar(true);
    // The true fits the window to the panel, which therefore sets its own size in its constructor.
    setContentOwned(new Panel(hid), true);
    setTopLeftPosition(40, 40);
    setVisible(true);
}

DemoControlWindow::~DemoControlWindow()
{
    // Deletes the owned panel here, which stops its timer and unplugs the controller.
    clearContentComponent();
}

void DemoControlWindow::closeButtonPressed()
{
    // Closing this window asks the whole program to quit; the window itself is not deleted here.
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
