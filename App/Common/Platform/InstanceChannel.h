#pragma once

#include "includes/includes.h"

#include <functional>

// How a running instance of the program hears that the same user launched it
// again.  The running instance keeps a listener; a new launch hands over its
// command line before it starts anything, and ends at once when a running
// instance took it.
//
// Nothing of it lies on disk, and only launches by the same user are heard:
// another user's launch starts a program of that user's own.
class InstanceChannel
{
public:
    // Called on the message thread with the other launch's command line.
    using RequestHandler = std::function<void(const juce::String& commandLine)>;

    // A longer command line is cut to this many UTF-8 bytes (at a character
    // boundary): the running instance ignores it anyway, and the listener
    // never reads more than this from anyone.
    static constexpr int maxCommandLineBytes = 4096;

    virtual ~InstanceChannel() = default;

    // Starts listening for launches of programName by this user and returns
    // the listener, which the caller deletes to stop listening.  Returns
    // nullptr when a listener for the name exists already, when the message
    // manager does not exist yet (the listener is watched by its event loop),
    // or when the platform offers no channel.
    static InstanceChannel* createListener(const juce::String& programName, RequestHandler onRequest);

    // Hands commandLine to the listener for programName and waits at most
    // timeoutMs for its answer.  True when a listener of this user took the
    // request; false when none listens, none of this user does, or none
    // answered in time.  Needs no message loop, so a launch calls it before
    // the application starts.
    static bool sendToRunningInstance(const juce::String& programName, const juce::String& commandLine, int timeoutMs);

protected:
    InstanceChannel() = default;

private:
    JUCE_DECLARE_NON_COPYABLE(InstanceChannel)
};
