#pragma once

#include "includes/includes.h"

#include <functional>
#include <memory>

// One instance of the program per user.  Each launch claims the user's
// instance before it starts anything else.  The first launch holds it for
// the life of its process and, through this channel, hears the user's later
// launches; a later launch hands its command line to the running instance
// (which brings its window to the front) and ends.
//
// Only the user's own launches take part: another user can neither stop a
// launch nor hear one, and a launch hands nothing to another user's process.
class InstanceChannel
{
public:
    // Called on the message thread with the other launch's command line.
    using RequestHandler = std::function<void(const juce::String& commandLine)>;

    // A longer command line is cut to this many UTF-8 bytes (at a character
    // boundary): the running instance ignores it anyway, and the listener
    // never reads more than this from anyone.
    static constexpr int maxCommandLineBytes = 4096;

    enum class Launch
    {
        first,      // this launch is the user's instance: start the program
        handedOver, // the running instance took the command line: end now
        unanswered  // an instance runs but took nothing in time: end now
    };

    struct Claim
    {
        Launch launch = Launch::first;
        // With Launch::first: holds the instance until deleted.  Null when the
        // instance cannot be held here at all; the program then runs without
        // hearing later launches.
        std::unique_ptr<InstanceChannel> channel;
    };

    virtual ~InstanceChannel() = default;

    // Claims this user's instance of programName, or hands commandLine to
    // the process that holds it and waits at most timeoutMs for it to be
    // taken; an instance that has only just started is waited for within
    // that time.  Needs no message loop: a launch calls it first thing.
    static Claim claim(const juce::String& programName, const juce::String& commandLine, int timeoutMs);

    // From now on hands the command lines of later launches to onRequest.
    // Launches made in between wait and are heard now.  False when the
    // message manager does not exist yet: its event loop does the listening.
    virtual bool listen(RequestHandler onRequest) = 0;

    // Hears no more launches; they wait until this channel is deleted, and
    // one of them then becomes the instance.
    virtual void stopListening() = 0;

protected:
    InstanceChannel() = default;

private:
    JUCE_DECLARE_NON_COPYABLE(InstanceChannel)
};
