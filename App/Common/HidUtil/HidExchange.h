#pragma once

#include <cstdint>
#include <vector>

// One request to the held device and its answer: how it ended.
struct HidExchange
{
    enum Result
    {
        answered,      // `reply` holds the device's answer
        noDevice,      // not sent: no device held, or not the one the caller named
        sendFailed,    // the device refused the report, or the write failed
        timedOut,      // sent, no answer in time
        stopped,       // sent, the caller's stop flag ended the wait
        deviceGone     // sent, the device went before it answered
    };

    Result result = noDevice;
    std::vector<uint8_t> reply;
};
