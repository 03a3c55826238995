#pragma once

#include "includes/includes.h"

#include <optional>
#include <sys/types.h>
#include <vector>

// A D-Bus daemon of the test's own standing in for the system bus, with
// python3-dbusmock's logind on it on request.  While it lives,
// DBUS_SYSTEM_BUS_ADDRESS points at it, so the program's calls to logind go
// there and never to the machine's own bus.
//
//     PrivateSystemBus bus;
//     ASSERT_TRUE(bus.isRunning());
//     ASSERT_TRUE(bus.startLogind());
//     ... take a lock ...
//     EXPECT_EQ(bus.inhibitors()->size(), 1u);
class PrivateSystemBus
{
public:
    // One entry of logind's ListInhibitors.
    struct Inhibitor
    {
        juce::String what, who, why, mode;
        bool operator==(const Inhibitor& other) const;
    };

    // The programs it needs that are missing (dbus-daemon, dbus-send, python3
    // with dbusmock), separated by spaces; empty when all are there.
    static juce::String missingTools();

    // Starts the daemon; isRunning tells whether it came up.
    PrivateSystemBus();
    // Stops every process it started and restores the variable.
    ~PrivateSystemBus();

    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool isRunning() const { return m_daemon > 0; }
    const juce::String& address() const { return m_address; }

    // dbusmock's logind template; true once it owns its name.
    bool startLogind();
    // A logind object that offers no Inhibit: every call of it is an error.
    bool startLogindWithoutInhibit();
    // Stops logind's process without ending it: it keeps its name and never
    // answers, like a hung logind.
    bool freezeLogind();
    void stopLogind();

    // logind's inhibitors; nothing when the call failed.
    std::optional<std::vector<Inhibitor>> inhibitors() const;
    // Waits until logind lists this many inhibitors; false on time-out.
    bool waitForInhibitorCount(size_t count, int timeoutMs = 5000) const;

private:
    // The python that has dbusmock; empty when none has.
    static juce::String python();
    bool startMock(const juce::StringArray& arguments);
    bool waitForLogindName(int timeoutMs) const;
    juce::String busCall(const juce::StringArray& arguments, bool* succeeded = nullptr) const;

    juce::File m_directory;
    juce::String m_address;
    std::optional<std::string> m_previousAddress;
    pid_t m_daemon = -1;
    pid_t m_logind = -1;
};
