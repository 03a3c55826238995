#pragma once

#include <functional>

// Running JUCE's message loop from a test, which itself runs on the message
// thread: the device notifications, like everything posted there, are
// delivered only while the loop runs.
namespace MessageLoop
{
// Runs the loop until the condition holds or the time-out has passed;
// whether the condition holds.
bool runUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the loop until everything posted before the call has been delivered.
void flush();
// Runs the loop for this long.
void runFor(int milliseconds);
} // namespace MessageLoop
