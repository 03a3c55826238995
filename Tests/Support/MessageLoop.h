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
// Runs the loop until everything posted before the call has been delivered,
// and then as long as more is pending: what those messages posted in turn
// (a component's asynchronous update after a device event) is delivered too.
void flush();
// Runs the loop for this long.
void runFor(int milliseconds);
// Runs the loop as the program's own does, asleep in poll until an event is
// pending, until the condition holds or the time-out has passed (looked at
// every wakeUpMs at least).  runUntil sleeps a whole millisecond whenever the
// queue is empty: a measurement would count that as the program's time, and
// on a single processor it takes time from the threads being measured.
bool runAsTheProgram(const std::function<bool()>& condition, int timeoutMs, int wakeUpMs = 100);
} // namespace MessageLoop
