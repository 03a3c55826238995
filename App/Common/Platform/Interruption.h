#pragma once

#include "includes/includes.h"

#include <functional>
#include <memory>

// The user's or the system's request that a command-line program stop, as a
// call on the message thread: Ctrl+C, SIGTERM and SIGHUP on Linux; Ctrl+C,
// Ctrl+Break and closing the console on Windows.  While an object lives the
// program decides how to stop, instead of being ended at once.
//
// Created and destroyed on the message thread, which must be running JUCE's
// message loop for the call to arrive.
class Interruption
{
public:
    using Handler = std::function<void()>;

    // Destruction gives the requests their usual effect again.  Where the
    // system ends the program anyway once its request has been heard (a
    // console closed on Windows), it waits for this, so that the program
    // stops its own way first.
    virtual ~Interruption() = default;

    // `handler` runs on the message thread once per request.
    static std::unique_ptr<Interruption> install(Handler handler);

    // Any thread: whether a request has come since this object was made,
    // also one whose call has not reached the message thread yet (the
    // message loop may not be running).
    virtual bool wasRequested() const = 0;

    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

protected:
    Interruption() = default;
};
