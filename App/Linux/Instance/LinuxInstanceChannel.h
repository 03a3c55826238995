#pragma once

#include "Platform/InstanceChannel.h"

#include <memory>
#include <string>
#include <sys/types.h>

// The instance channel on Linux: a sequenced-packet Unix domain socket in the
// abstract namespace, named after the program and the user's uid.  An abstract
// name vanishes with its last descriptor, so nothing is written to disk and a
// crashed instance leaves nothing stale behind.  Abstract names carry no
// file permissions, so both ends check the other's uid: the listener ignores
// connections of other users, and a launch trusts no listener of another user.
//
// The listening socket and every accepted connection are watched by JUCE's
// event loop: the message thread never waits for a client, however slow.
//
// A request is one packet: the program name, a zero byte, then the command
// line in UTF-8.  The answer is one packet of one acknowledgement byte.
class LinuxInstanceChannel : public InstanceChannel
{
public:
    // Accepted connections that have not sent their request yet; when another
    // arrives, the oldest is dropped, so silent clients cannot pile up.
    static constexpr int maxPendingConnections = 4;

    ~LinuxInstanceChannel() override;

    // Listens at the abstract address for requests of programName; nullptr when
    // the address is taken or no message manager exists yet.
    static LinuxInstanceChannel* listenAt(const std::string& address, const juce::String& programName,
                                          RequestHandler onRequest);

    // The abstract socket name (without its leading zero byte) of the program's
    // listener for the user.
    static std::string addressFor(const juce::String& programName, uid_t uid);

    // The request packet for programName and commandLine, the command line cut
    // to maxCommandLineBytes at a character boundary.
    static std::string requestFor(const juce::String& programName, const juce::String& commandLine);

    // Sends the request packet to the abstract address and waits at most
    // timeoutMs for the answer; true when a listener of this user answered.
    // Uses nothing but system calls on the given bytes.
    static bool sendRequest(const std::string& address, const std::string& request, int timeoutMs);

private:
    struct Listener;

    explicit LinuxInstanceChannel(std::shared_ptr<Listener> listener);

    // Shared with the event loop's callbacks, which hold it weakly: a callback
    // that was already due when the channel went finds it gone and does nothing.
    std::shared_ptr<Listener> m_pListener;
};
